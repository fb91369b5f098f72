/*
 * Converts the record of a run to and from JSON, reads it from disk and keeps it current. started,
 * stopped, rang and tick all end in write, which stamps the shared current state and hands its
 * whole text to the file writer. load runs the read on another thread, and its answer merges the
 * earlier ring into that same state. Both answers hold only a weak pointer to the object, so one
 * that comes after its end is dropped.
 */
#include "store/run_record.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "store/bell_log.hpp"

namespace store {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLastRunning = "last_running";
constexpr const char* kBellsRunning = "bells_running";
constexpr const char* kLastRing = "last_ring";
constexpr const char* kLastBell = "last_bell";

// Whether the text's arrays and objects nest at most max_depth deep: a record is one
// object of plain values, and a file of deep nesting is not parsed at all.
bool shallow(std::string_view text, int max_depth) {
  // Depth is counted before any parsing, and brackets inside strings do not count. With max_depth
  // 1, {"a":1} passes and {"a":[1]} fails at its second opening bracket. Balance is left to the
  // parser.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string minute_text(const schedule::RingMinute& m) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", m.year, m.month, m.day);
  return buf + m.hh_mm;
}

// "2026-03-02 07:27", read back through the stamp's own check.
std::optional<schedule::RingMinute> parse_minute(const std::string& text) {
  // The exact length keeps a text with seconds or a zone of its own from being completed twice.
  // "2026-03-02 07:27" becomes "2026-03-02 07:27:00+0000"; the zone only fills the form, as just
  // the stamp's time is used.
  if (text.size() != 16) return std::nullopt;
  const std::optional<Stamp> stamp = parse_stamp_text(text + ":00+0000");
  if (!stamp) return std::nullopt;
  return schedule::ring_minute_of(stamp->time);
}

}  // namespace

std::string serialize_last_run(const schedule::LastRun& last, int utc_offset_minutes) {
  Json root = Json::object();
  root[kLastRunning] = stamp_text({last.seen, utc_offset_minutes});
  root[kBellsRunning] = last.bells_running;
  root[kLastRing] = last.last_ring ? Json(minute_text(*last.last_ring)) : Json(nullptr);
  root[kLastBell] = last.last_bell;
  // A name that is not valid UTF-8 is written with U+FFFD rather than not at all.
  return root.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

std::optional<schedule::LastRun> parse_last_run(std::string_view text) {
  if (!shallow(text, 1)) return std::nullopt;
  // With exceptions off, a failed parse yields a discarded value, which is not an object and so is
  // refused below.
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!root.is_object()) return std::nullopt;  // a text cut short does not parse
  auto member = [&](const char* name) -> const Json* {
    auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };
  const Json* seen = member(kLastRunning);
  const Json* running = member(kBellsRunning);
  const Json* ring = member(kLastRing);
  const Json* bell = member(kLastBell);
  // These two members are required. The ring and the bell may be absent, but one of the wrong type
  // refuses the whole record; null is accepted for the ring alone.
  if (!seen || !seen->is_string() || !running || !running->is_boolean()) return std::nullopt;
  const std::optional<Stamp> stamp = parse_stamp_text(seen->get<std::string>());
  if (!stamp) return std::nullopt;
  schedule::LastRun last;
  last.seen = stamp->time;
  last.bells_running = running->get<bool>();
  if (ring && !ring->is_null()) {
    if (!ring->is_string()) return std::nullopt;
    last.last_ring = parse_minute(ring->get<std::string>());
    if (!last.last_ring) return std::nullopt;
  }
  if (bell) {
    if (!bell->is_string()) return std::nullopt;
    last.last_bell = bell->get<std::string>();
  }
  return last;
}

RunRecordLoad read_run_record(const std::filesystem::path& path) {
  const ReadResult read = read_small_file(path, kRunRecordMaxBytes);
  RunRecordLoad load;
  // A missing file leaves both the record and the problem empty, which tells it apart from a file
  // that does not count.
  switch (read.status) {
    case ReadResult::Status::missing:
      return load;
    case ReadResult::Status::failed:
      load.problem = read.error;
      return load;
    case ReadResult::Status::loaded:
      break;
  }
  load.last = parse_last_run(read.text);
  if (!load.last) load.problem = path.string() + " does not hold a whole record of a run";
  return load;
}

// The failure function captures copies because it can run on the reading thread. self_ is the sole
// lasting owner of its pointer, so weak copies expire with this object.
RunRecord::RunRecord(FileWriter& writer, tk::LoopPost& loop, tk::Timers& timers,
                     const std::filesystem::path& folder, Offset offset, int load_within_ms)
    : writer_(writer),
      path_(folder / kRunRecordFileName),
      offset_(offset ? std::move(offset) : Offset(utc_offset_minutes_at)),
      loads_(loop, timers, load_within_ms,
             [folder, load_within_ms](const std::string& why, bool timed_out) {
               RunRecordLoad load;
               load.problem = timed_out ? "its folder " + folder.string() + " did not answer within " +
                                              duration_text(load_within_ms)
                                        : why;
               return load;
             }),
      self_(std::make_shared<RunRecord*>(this)) {}

void RunRecord::load(std::function<void(const RunRecordLoad&)> done) {
  // The thread may outlive this object, so it gets its own copy of the path.
  const std::filesystem::path path = path_;
  std::weak_ptr<RunRecord*> self = self_;
  loads_.request([path] { return read_run_record(path); },
                 [self, done = std::move(done)](const RunRecordLoad& load) {
                   const std::shared_ptr<RunRecord*> record = self.lock();
                   if (!record) return;
                   schedule::LastRun& current = (*record)->current_;
                   // The guard of the last run, unless this run has rung a bell since.
                   if (load.last && !current.last_ring) {
                     // Only the ring and its bell are taken over, and they reach the file with the
                     // next write. The earlier seen time and running state go to done alone.
                     current.last_ring = load.last->last_ring;
                     current.last_bell = load.last->last_bell;
                   }
                   if (done) done(load);
                 });
}

void RunRecord::started(const schedule::LocalTime& now) {
  current_.bells_running = true;
  write(now);
}

void RunRecord::stopped(const schedule::LocalTime& now) {
  current_.bells_running = false;
  write(now);
}

void RunRecord::rang(const std::string& bell_name, const schedule::RingMinute& minute,
                     const schedule::LocalTime& now) {
  current_.last_ring = minute;
  current_.last_bell = bell_name;
  write(now);
}

void RunRecord::tick(const schedule::LocalTime& now) {
  // After a stop the ticks write nothing, so the time seen stays that of the stop.
  if (!current_.bells_running) return;
  // After a write at 07:25:40, ticks are skipped until 07:26:00. A clock set back to another
  // minute also writes.
  if (written_minute_ == schedule::civil_minute(now)) return;
  write(now);
}

void RunRecord::write(const schedule::LocalTime& now) {
  current_.seen = now;
  // Set when the write is asked for, not when it succeeds, so ticks retry a failed write in the
  // next minute rather than at once.
  written_minute_ = schedule::civil_minute(now);
  std::weak_ptr<RunRecord*> self = self_;
  const std::filesystem::path path = path_;
  writer_.replace(path_, serialize_last_run(current_, offset_(now)),
                  [self, path](const WriteOutcome& outcome) {
                    if (const std::shared_ptr<RunRecord*> record = self.lock()) {
                      (*record)->trouble_.take(outcome, path, (*record)->writer_.limits().answer_ms);
                    }
                  });
}

}  // namespace store
