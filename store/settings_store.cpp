#include "store/settings_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/utf8_text.hpp"
#include "store/bounded_read.hpp"

namespace store {

using platform::FileError;
using platform::Permissions;
using platform::printable_utf8;
using platform::remove_stale_temp_files;
using platform::write_file_atomically;
using schedule::Json;
using schedule::kRingingMember;
using schedule::parse_settings;
using schedule::Schedule;
using schedule::serialize_settings;
using schedule::with_member;

namespace {

// At most this many characters of a load error are quoted in the reason a box shows, which
// then still says what to do: the parser's message, whole for most files, can quote the
// rest of the file.
constexpr size_t kQuotedErrorChars = 300;

// The text (well-formed UTF-8) itself, or its first max_chars - 1 characters and "…".
std::string briefly(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max_chars - 1) {
      size_t next = i + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      return next == text.size() ? text : text.substr(0, i) + "\xE2\x80\xA6";
    }
  }
  return text;
}

}  // namespace

SettingsStore::LoadResult SettingsStore::load() {
  LoadResult result;
  // Read as every file of Tolvane's is: a FIFO, a device or a share that stopped
  // answering must not hold the start, nor a huge file fill the memory.
  ReadResult read = read_small_file_within(path_, kMaxSettingsBytes, kReadWithinMs);
  if (read.status == ReadResult::Status::missing) {
    // A link that leads nowhere is there all the same: kept aside, not written through.
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path_, ec))) return result;
    read.status = ReadResult::Status::failed;
    read.error = "Cannot open " + path_.string() + ": it is a link to a file that does not exist";
    read.plain = "it is a link to a file that does not exist";
  }
  if (read.status == ReadResult::Status::loaded) {
    try {
      result.settings = parse_settings(read.text);
      result.status = LoadStatus::loaded;
      text_ = std::move(read.text);
      others_ = result.settings.others;
      return result;
    } catch (const std::exception& e) {
      // Parse errors quote the file's own bytes; the line printed must still be text.
      read.error = printable_utf8(e.what());
      read.plain = Json::accept(read.text)
                       ? "it does not hold a timetable in the form Tolvane writes"
                       : "its text is damaged or cut short";
    }
  }
  result.status = LoadStatus::failed;
  result.error = printable_utf8(read.error);
  result.plain = read.plain;
  keep_unreadable_ = true;
  unreadable_error_ = result.error;
  return result;
}

std::filesystem::path SettingsStore::unreadable_copy_path() const {
  return path_.string() + ".unreadable";
}

void SettingsStore::keep_unreadable_file() const {
  std::error_code ec;
  struct stat st {};
  if (lstat(path_.c_str(), &st) != 0) return;  // nothing there to keep
  const std::filesystem::path keep = unreadable_copy_path();
  // A hard link keeps the unreadable file under a second name while the
  // original name is replaced atomically, as every save replaces it.
  std::filesystem::remove(keep, ec);
  if (link(path_.c_str(), keep.c_str()) == 0) return;
  // Where links are refused (a FAT or SMB folder; the kernel's protected hard
  // links on a file the operator does not own), a copy that shows no more of
  // it than the file itself did.
  try {
    const ReadResult old = read_small_file(path_, kMaxSettingsBytes);
    if (old.status == ReadResult::Status::loaded) {
      write_file_atomically(keep, old.text, st.st_mode & 0666, Permissions::less_umask);
      return;
    }
  } catch (const FileError&) {
  }
  // Not even readable by this user: the file itself is moved aside.
  if (rename(path_.c_str(), keep.c_str()) != 0) {
    throw FileError("Cannot keep the unreadable settings as " + keep.string() + ": " +
                    std::strerror(errno));
  }
}

void SettingsStore::write(const std::string& text) {
  remove_stale_temp_files(path_);
  write_file_atomically(path_, text, 0666, Permissions::less_umask);
  text_ = text;
}

void SettingsStore::take_as_saved(const Schedule& bells, const std::string& school_name) {
  saved_form_ = serialize_settings(bells, school_name);
}

bool SettingsStore::differs_from_saved(const Schedule& bells, const std::string& school_name) const {
  return serialize_settings(bells, school_name) != saved_form_;
}

void SettingsStore::write_through(FileWriter& writer, Wait wait, Late late) {
  writer_ = &writer;
  wait_ = std::move(wait);
  late_ = std::move(late);
}

void SettingsStore::submit(const std::string& text, const std::string& what,
                           std::function<void()> on_written,
                           std::function<void(const std::optional<std::string>&)> done) {
  if (writer_ == nullptr) {
    std::optional<std::string> failure;
    try {
      write(text);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (under_way_ == 0) submitted_ringing_.reset();
    if (!failure && on_written) on_written();
    done(failure);
    return;
  }
  submitted_ = text;
  ++under_way_;
  auto answered = std::make_shared<bool>(false);
  const int answer_ms = writer_->limits().answer_ms;
  writer_->replace(path_, text, [this, alive = alive_, text, what, on_written = std::move(on_written),
                                 done = std::move(done), answered, answer_ms](const WriteOutcome& o) {
    if (!*alive) return;
    using Kind = WriteOutcome::Kind;
    if (o.kind == Kind::not_answering) {
      *answered = true;
      std::filesystem::path folder = path_.parent_path();
      if (folder.empty()) folder = ".";
      done("its folder " + folder.string() + " did not answer within " + duration_text(answer_ms) +
           " (you are told when it does)");
      return;
    }
    if (--under_way_ == 0) {
      submitted_.reset();
      submitted_ringing_.reset();
    }
    std::optional<std::string> failure;
    if (o.kind == Kind::written) {
      text_ = text;
      if (on_written) on_written();
    } else {
      failure = o.error.empty() ? std::string("Cannot write ") + path_.string() : o.error;
    }
    if (*answered) {
      if (late_) late_(what, failure);
      return;
    }
    done(failure);
  });
}

bool SettingsStore::expected_ringing() const { return submitted_ringing_.value_or(ringing_recorded()); }

Written SettingsStore::save(const Schedule& bells, const std::string& school_name,
                            std::optional<bool> ringing) {
  std::string text, form;
  Json others = others_;
  try {
    // A START or STOP whose record could not be written, or is still under way, is
    // mended here; a file that says so already keeps its own bytes for it.
    if (ringing && (expected_ringing() != *ringing || ringing_recorded() != *ringing)) {
      others[kRingingMember] = *ringing;
    }
    text = serialize_settings(bells, school_name, others);
    form = serialize_settings(bells, school_name);
    if (keep_unreadable_) {
      keep_unreadable_file();
      keep_unreadable_ = false;  // kept aside: what comes next may replace it
    }
  } catch (const std::exception& e) {
    return {std::string(e.what()), {}};
  }
  struct Outcome {
    bool answered = false;
    std::optional<std::string> failure;
  };
  auto outcome = std::make_shared<Outcome>();
  if (ringing) submitted_ringing_ = *ringing;
  submit(text, "the settings",
         [this, others, form] {
           others_ = others;
           saved_form_ = form;
         },
         [outcome](const std::optional<std::string>& failure) {
           outcome->answered = true;
           outcome->failure = failure;
         });
  // The clock and the bells go on while the folder is waited for.
  if (!outcome->answered && !(wait_ && wait_([outcome] { return outcome->answered; }))) {
    if (!outcome->answered) return {"Tolvane ended before " + path_.string() + " was written", {}};
  }
  if (outcome->failure) return {outcome->failure, {}};
  return {std::nullopt, std::move(text)};
}

bool SettingsStore::ringing_recorded() const {
  const auto it = others_.find(kRingingMember);
  return it != others_.end() && it->is_boolean() && it->get<bool>();
}

void SettingsStore::record_ringing(bool ringing, std::function<void(const Written&)> done) {
  if (expected_ringing() == ringing) {
    done({});
    return;
  }
  // The unreadable file is the operator's to mend, or a save's to keep aside: not START's.
  if (keep_unreadable_) {
    done({"the settings file could not be read when Tolvane started (" +
              briefly(unreadable_error_, kQuotedErrorChars) +
              "), and Save All Changes in the settings window writes a new one",
          {}});
    return;
  }
  std::string text;
  try {
    text = with_member(expected_text(), kRingingMember, ringing);
  } catch (const std::exception& e) {
    done({std::string("Cannot record the run state: ") + e.what(), {}});
    return;
  }
  submitted_ringing_ = ringing;
  submit(text, ringing ? "the record that the bells ring" : "the record that the bells are stopped",
         [this, ringing] { others_[kRingingMember] = ringing; },
         [text, done = std::move(done)](const std::optional<std::string>& failure) {
           if (failure) return done({failure, {}});
           done({std::nullopt, text});
         });
}

Written SettingsStore::record_ringing(bool ringing) {
  auto written = std::make_shared<std::optional<Written>>();
  record_ringing(ringing, [written](const Written& w) { *written = w; });
  if (!*written && wait_) wait_([written] { return written->has_value(); });
  if (!*written) return {"Tolvane ended before " + path_.string() + " was written", {}};
  return **written;
}

}  // namespace store
