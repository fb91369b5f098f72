#pragma once
// The record of when Tolvane last ran, "bell_last_run.json" beside the settings file:
// what the next start needs to know of this run. When it was last known running and
// whether its bells were (so that bells due while it was down can be named, and none
// after a STOP), and the minute a bell last rang in and which bell (so that a restart
// within that minute does not ring it again). Refreshed about once a minute while the
// bells run (at the first tick of each minute), and at START, STOP and each ring;
// written whole through the file writer (a replace supersedes one still waiting), never
// on the loop's thread. A record that is torn, unreadable or not of this form counts as
// no record.
//
//   {
//     "last_running": "2026-03-02 07:25:00+0100",
//     "bells_running": true,
//     "last_ring": "2026-03-02 07:27",
//     "last_bell": "Alert Bell Start"
//   }
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "schedule/downtime.hpp"
#include "store/bounded_read.hpp"
#include "store/file_writer.hpp"
#include "store/off_loop.hpp"

namespace store {

inline constexpr const char* kRunRecordFileName = "bell_last_run.json";
// Far more than a record holds; a larger file is not one.
inline constexpr std::size_t kRunRecordMaxBytes = 64u << 10;

// The record's text; the offset is the zone's at seen, kept for whoever reads the file.
std::string serialize_last_run(const schedule::LastRun& last, int utc_offset_minutes);
// The record a text holds, or nothing when it is not a whole record of this form.
std::optional<schedule::LastRun> parse_last_run(std::string_view text);

struct RunRecordLoad {
  std::optional<schedule::LastRun> last;  // none: no record, or one that does not count
  std::string problem;  // why a file that is there does not count; empty otherwise
};
// Reads the record at path as any file Tolvane reads (store/bounded_read.hpp). Waits on
// the disk: call it off the loop's thread.
RunRecordLoad read_run_record(const std::filesystem::path& path);

class RunRecord {
 public:
  // The zone's offset from UTC at a local time (system: utc_offset_minutes_at).
  using Offset = std::function<int(const schedule::LocalTime&)>;

  // The record lives in folder; writer, loop and timers must outlive this.
  RunRecord(FileWriter& writer, tk::LoopPost& loop, tk::Timers& timers,
            const std::filesystem::path& folder, Offset offset = {},
            int load_within_ms = kReadWithinMs);
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Reads the record the last run left, off the loop's thread, within load_within_ms
  // (else: no record, and the problem says why). The ring guard it holds is kept in the
  // records this run writes until a bell rings.
  void load(std::function<void(const RunRecordLoad&)> done);

  // The bells start (START, or resumed after a restart), or stop (STOP, RESET, a quit
  // through the close button; also a start whose bells do not resume).
  void started(const schedule::LocalTime& now);
  void stopped(const schedule::LocalTime& now);
  // A bell rang (or was asked to) in minute; now is when.
  void rang(const std::string& bell_name, const schedule::RingMinute& minute,
            const schedule::LocalTime& now);
  // Each tick while the bells run, after its bell check: writes when now is in another
  // minute than the record last written.
  void tick(const schedule::LocalTime& now);

  // As the bell log's: once, until a write works again.
  void on_trouble(WriteTrouble::Failing failing, std::function<void()> working = {}) {
    trouble_.on_trouble(std::move(failing), std::move(working));
  }
  bool failing() const { return trouble_.failing(); }
  // What this run has recorded last (written, or on its way).
  const schedule::LastRun& current() const { return current_; }

 private:
  void write(const schedule::LocalTime& now);

  FileWriter& writer_;
  std::filesystem::path path_;
  Offset offset_;
  schedule::LastRun current_;
  std::optional<std::int64_t> written_minute_;  // civil minute of the last record asked for
  WriteTrouble trouble_;
  OffLoop<RunRecordLoad> loads_;
  std::shared_ptr<RunRecord*> self_;
};

}  // namespace store
