#include "audio/sound_server.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace audio {

namespace {

using Status = SoundServerReport::Status;
using Clock = std::chrono::steady_clock;

constexpr const char* kAlwaysSink = "module-always-sink";
constexpr const char* kNullSink = "module-null-sink";

struct Sink {
  std::string name;
  uint32_t owner_module;
};

struct Module {
  std::string name;
  std::string argument;
};

// One probe's state, shared by libpulse's callbacks; all of them run inside
// pa_mainloop_dispatch on the probing thread.
struct Probe {
  pa_context* context = nullptr;
  bool done = false;
  bool ready = false;  // the server answered the connection
  SoundServerReport report;

  std::string default_sink;
  int pending_lists = 0;
  std::vector<Sink> sinks;
  std::map<uint32_t, Module> modules;

  void finish(Status status) {
    if (done) return;  // the first outcome stands
    report.status = status;
    done = true;
  }
  void decide();
};

// The module-always-sink sinks are named by their module's argument.
std::set<std::string> always_sink_names(const std::map<uint32_t, Module>& modules) {
  std::set<std::string> names;
  for (const auto& [index, module] : modules) {
    if (module.name == kAlwaysSink) names.insert(always_sink_name(module.argument));
  }
  return names;
}

void Probe::decide() {
  if (done) return;
  const Sink* found = nullptr;
  for (const Sink& sink : sinks) {
    if (sink.name == default_sink) found = &sink;
  }
  // PipeWire names "@DEFAULT_SINK@" when it has no sink at all.
  if (found == nullptr) return finish(Status::no_sink);
  report.default_sink = found->name;
  // The fallback is the sink module-always-sink made: named as that module names it,
  // and owned by the null sink module it loaded (PulseAudio) or by no module at all
  // (pipewire-pulse keeps it out of its module list). A null sink the operator loaded
  // under another name, or one of that name from a module of its own, is a real output.
  const std::set<std::string> fallback_names = always_sink_names(modules);
  bool fallback = false;
  if (fallback_names.count(found->name) != 0) {
    if (found->owner_module == PA_INVALID_INDEX) {
      fallback = true;
    } else {
      auto owner = modules.find(found->owner_module);
      fallback = owner != modules.end() &&
                 (owner->second.name == kAlwaysSink || owner->second.name == kNullSink);
    }
  }
  finish(fallback ? Status::dummy_output : Status::real_output);
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* probe = static_cast<Probe*>(data);
  if (eol < 0) return probe->finish(Status::no_answer);
  if (eol > 0) {
    if (--probe->pending_lists == 0) probe->decide();
    return;
  }
  probe->sinks.push_back({info->name != nullptr ? info->name : "", info->owner_module});
}

void on_module(pa_context*, const pa_module_info* info, int eol, void* data) {
  auto* probe = static_cast<Probe*>(data);
  if (eol < 0) return probe->finish(Status::no_answer);
  if (eol > 0) {
    if (--probe->pending_lists == 0) probe->decide();
    return;
  }
  probe->modules[info->index] = {info->name != nullptr ? info->name : "",
                                 info->argument != nullptr ? info->argument : ""};
}

void on_server_info(pa_context* context, const pa_server_info* info, void* data) {
  auto* probe = static_cast<Probe*>(data);
  if (info == nullptr) return probe->finish(Status::no_answer);
  // pipewire-pulse calls itself "PulseAudio (on PipeWire 0.3.65)".
  const std::string server_name = info->server_name != nullptr ? info->server_name : "";
  probe->report.pipewire = server_name.find("PipeWire") != std::string::npos;
  // SDL copies both names unchecked; either missing means there is no sink to use.
  if (info->default_sink_name == nullptr || info->default_source_name == nullptr) {
    return probe->finish(Status::no_sink);
  }
  probe->default_sink = info->default_sink_name;
  probe->pending_lists = 2;
  pa_operation_unref(pa_context_get_sink_info_list(context, on_sink, probe));
  pa_operation_unref(pa_context_get_module_info_list(context, on_module, probe));
}

void on_state(pa_context* context, void* data) {
  auto* probe = static_cast<Probe*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      probe->ready = true;
      pa_operation_unref(pa_context_get_server_info(context, on_server_info, probe));
      return;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      if (probe->done) return;
      probe->report.detail = pa_strerror(pa_context_errno(context));
      // Refused or absent: no server here. Lost after it answered: it did not answer.
      return probe->finish(probe->ready ? Status::no_answer : Status::no_server);
    default:
      return;
  }
}

}  // namespace

bool sdl_goes_through_sound_server() {
  const char* named = std::getenv("SDL_AUDIODRIVER");
  if (named == nullptr || *named == '\0') return true;
  std::istringstream list(named);
  for (std::string driver; std::getline(list, driver, ',');) {
    if (driver == "pulseaudio" || driver == "pulse" || driver == "pipewire") return true;
  }
  return false;
}

std::string always_sink_name(const std::string& argument) {
  // PulseAudio's module arguments: key=value words, a value optionally quoted.
  const std::string key = "sink_name=";
  size_t i = 0;
  while (i < argument.size()) {
    while (i < argument.size() && std::isspace(static_cast<unsigned char>(argument[i]))) ++i;
    const bool match = argument.compare(i, key.size(), key) == 0;
    size_t j = i;
    while (j < argument.size() && argument[j] != '=' &&
           !std::isspace(static_cast<unsigned char>(argument[j]))) {
      ++j;
    }
    if (j < argument.size() && argument[j] == '=') ++j;
    std::string value;
    if (j < argument.size() && (argument[j] == '\'' || argument[j] == '"')) {
      const char quote = argument[j++];
      while (j < argument.size() && argument[j] != quote) {
        if (argument[j] == '\\' && j + 1 < argument.size()) ++j;
        value += argument[j++];
      }
      ++j;
    } else {
      while (j < argument.size() && !std::isspace(static_cast<unsigned char>(argument[j]))) {
        value += argument[j++];
      }
    }
    if (match) return value;
    i = j;
  }
  return "auto_null";
}

std::string SoundServerReport::reason() const {
  switch (status) {
    case Status::no_answer:
      return "the sound server did not answer";
    case Status::no_sink:
      return "no sound output";
    case Status::dummy_output:
      return "no speaker: only the dummy output is present";
    case Status::no_server:
    case Status::real_output:
      break;
  }
  return "";
}

SoundServerReport probe_sound_server(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Probe probe;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    probe.report.status = Status::no_answer;
    return probe.report;
  }
  probe.context = pa_context_new(pa_mainloop_get_api(loop), "Tolvane");
  if (probe.context == nullptr) {
    pa_mainloop_free(loop);
    probe.report.status = Status::no_answer;
    return probe.report;
  }
  pa_context_set_state_callback(probe.context, on_state, &probe);
  // Never start a server: one that is not running is not there for SDL either.
  if (pa_context_connect(probe.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    probe.report.detail = pa_strerror(pa_context_errno(probe.context));
    probe.finish(Status::no_server);
  }
  while (!probe.done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      probe.finish(Status::no_answer);
      break;
    }
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
        pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      probe.finish(Status::no_answer);
      break;
    }
  }
  pa_context_set_state_callback(probe.context, nullptr, nullptr);
  pa_context_disconnect(probe.context);
  pa_context_unref(probe.context);
  pa_mainloop_free(loop);
  return probe.report;
}

}  // namespace audio
