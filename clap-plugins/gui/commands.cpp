/*
 * Runs the panel's named commands against a copy of the plugin state and applies the result only
 * when the command succeeds. A command runs either at once or on a detached thread, whose reply
 * travels through the editor's channel, is filed under its tag and is then taken once by that tag.
 * Both paths share one dispatcher, which asks an installed test handler before the engine. Names
 * ending in the audition suffix skip all this on the immediate path and play a note instead.
 */
#include "clap-plugins/gui/commands.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/commands/snib_command.hpp"
#include "engine/commands/tamrisk_audition.hpp"
#include "platform/os/threads.hpp"

namespace brovane {
namespace {

constexpr std::string_view kAuditionSuffix = "_audition";

// The mutex and the slot below are never destroyed, so a detached command thread still running at
// process exit finds them intact.
std::mutex& test_handler_mutex() {
  static std::mutex& m = *new std::mutex;
  return m;
}
std::shared_ptr<const TestCommandHandler>& test_handler_slot() {
  static auto& slot = *new std::shared_ptr<const TestCommandHandler>;
  return slot;
}
// Returns a shared copy, so the handler runs outside the lock and stays alive even if it is
// replaced meanwhile.
std::shared_ptr<const TestCommandHandler> test_handler() {
  std::lock_guard lock(test_handler_mutex());
  return test_handler_slot();
}

// What a command answers: none when no handler claims it. Never throws.
std::optional<CommandReply> dispatch(std::string_view name, const nlohmann::json& args,
                                     PanelSnapshot& snapshot) noexcept {
  try {
    if (const auto handler = test_handler()) {
      // A test handler that returns nothing passes the command on to the engine.
      if (auto reply = (*handler)(name, args, snapshot)) return reply;
    }
    const nlohmann::ordered_json ordered_args = args;
    CommandOutcome outcome = dispatch_command(name, ordered_args, snapshot);
    if (outcome.is_not_mine()) return std::nullopt;
    return std::move(outcome).reply();
  } catch (const std::exception& e) {
    return CommandReply::failure(e.what());
  } catch (...) {
    return CommandReply::failure("the command failed");
  }
}

// A JSON integer of 0 or more, written without fraction or exponent.
std::optional<std::uint64_t> whole_argument(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A value of 0 or more can also be stored as signed, for example when the JSON was built from a
  // C++ int. A float such as 3.0 is refused.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  }
  return std::nullopt;
}

std::uint8_t midi_byte(std::uint64_t v) { return static_cast<std::uint8_t>(v > 127 ? 127 : v); }

// Plays a short note and queues its note-off. The chord tool's command takes its own path and
// returns before any note-off is queued here.
void audition(EditorFrameContext& context, std::string_view name, const nlohmann::json& args) {
  PluginInstance& instance = context.instance;
  EditorState& editor = context.editor;
  if (name == "tamrisk_audition") {
    // Straight into the running chord tool's own ring, found through this editor's tap.
    std::shared_ptr<tamrisk::TamriskInstanceEntry> entry;
    if (context.meter_tap) entry = tamrisk::find_tamrisk_instance(*context.meter_tap);
    if (!entry) {
      editor.set_status(kTamriskNotRunning, true);
    } else {
      const nlohmann::ordered_json ordered_args = args;
      const CommandReply reply =
          tamrisk::tamrisk_audition_command(*entry, panel_snapshot_copy(context), ordered_args);
      if (!reply.ok()) editor.set_status(reply.message(), true);
    }
    host_request_process(instance.host);
    return;
  }
  std::uint8_t velocity = kAuditionVelocity;
  // Velocity 0 is raised to 1, since MIDI reads a note-on with velocity 0 as a note-off; 200 is
  // cut to 127.
  if (const auto v = whole_argument(args, "velocity")) velocity = *v == 0 ? 1 : midi_byte(*v);
  double seconds = kAuditionSeconds;
  std::uint8_t key = kAuditionKey;
  if (name == "snib_audition") {
    // The slice's own note and length; nothing when the slicer cannot resolve it.
    const auto note = snib_audition_note(panel_snapshot_copy(context), nlohmann::ordered_json(args));
    if (!note) return;
    key = static_cast<std::uint8_t>(note->note);
    seconds = note->seconds;
  } else if (const auto pad = whole_argument(args, "pad")) {
    key = midi_byte(*pad);
  } else if (const auto note = whole_argument(args, "note")) {
    key = midi_byte(*note);
  }

  // Behind anything waiting, so an older note-off never cuts it.
  send_ui_event_in_order(instance, UiEvent::note_on(key, velocity));
  editor.params.flush_wanted = true;
  // The note-off is due at a time on the editor's clock: with now at 10.0 and a length of 0.5 it
  // falls at 10.5.
  editor.note_offs.push_back({key, context.now + seconds});
  host_request_process(instance.host);
}

// Owns all that the thread needs, so the job never touches the editor or the instance, and the
// channel outlives the editor if that closes first.
struct CommandJob {
  std::shared_ptr<ReplyChannel> channel;
  PanelSnapshot snapshot;
  std::string name;
  std::string tag;
  nlohmann::json args;
};

void command_job(std::unique_ptr<CommandJob> job) {
  platform::name_current_thread("brovane-panel");
  // The command edits this copy, leaving the job's snapshot as the "before" state that is compared
  // when the reply is filed.
  PanelSnapshot after = job->snapshot;
  std::optional<CommandReply> reply = dispatch(job->name, job->args, after);
  try {
    // Unlike the immediate path, an unclaimed command still sends a failure, so the tag gets an
    // answer.
    job->channel->send(AsyncReply{std::move(job->tag), std::move(job->snapshot), std::move(after),
                                  reply ? std::move(*reply) : CommandReply::failure(std::string(kNotInPlugin))});
  } catch (...) {
    // Out of memory: the reply is lost, the panel keeps waiting.
  }
}

}  // namespace

void set_test_command_handler(TestCommandHandler handler) {
  std::shared_ptr<const TestCommandHandler> next;
  // An empty handler leaves the pointer null, which removes the installed one.
  if (handler) next = std::make_shared<const TestCommandHandler>(std::move(handler));
  std::lock_guard lock(test_handler_mutex());
  test_handler_slot() = std::move(next);
}

std::optional<CommandReply> run_command(EditorFrameContext& context, std::string_view name, nlohmann::json args) {
  if (name.size() >= kAuditionSuffix.size() && name.ends_with(kAuditionSuffix)) {
    audition(context, name, args);
    // The caller gets the same empty result as for an unclaimed name, even when the note was
    // played.
    return std::nullopt;
  }
  const PanelSnapshot before = panel_snapshot_copy(context);
  PanelSnapshot after = before;
  std::optional<CommandReply> reply = dispatch(name, args, after);
  if (!reply) return reply;  // nobody's command: nothing happens
  if (!reply->ok()) {
    // The edited copy is dropped here, so a failed command changes no parameters even if it had
    // altered the snapshot.
    context.editor.set_status(reply->message(), true);
    return reply;
  }
  apply_snapshot_edits(context.instance, context.editor.params, before, std::move(after));
  return reply;
}

void run_command_async(EditorFrameContext& context, std::string_view tag, std::string_view name,
                       nlohmann::json args) {
  EditorState& editor = context.editor;
  try {
    if (!editor.reply_channel) editor.reply_channel = std::make_shared<ReplyChannel>();
    // The snapshot is taken on the calling thread, before the job starts, so later edits in the
    // panel are not seen by the command.
    auto job = std::make_unique<CommandJob>(CommandJob{editor.reply_channel, panel_snapshot_copy(context),
                                                       std::string(name), std::string(tag), std::move(args)});
    std::thread(command_job, std::move(job)).detach();
  } catch (const std::system_error& e) {
    // If the thread cannot start, only the status text tells of it; no reply is ever filed under
    // this tag.
    editor.set_status(e.what(), true);
  } catch (const std::exception& e) {
    editor.set_status(e.what(), true);
  }
}

std::optional<CommandReply> take_reply(EditorState& editor, std::string_view tag) {
  const auto it = editor.replies.find(tag);
  if (it == editor.replies.end()) return std::nullopt;
  CommandReply reply = std::move(it->second);
  // Taking a reply removes it, so a second call with the same tag finds nothing until another
  // reply is filed.
  editor.replies.erase(it);
  return reply;
}

void file_async_replies(EditorFrameContext& context, std::vector<AsyncReply> replies) {
  for (AsyncReply& r : replies) {
    if (r.reply.ok()) {
      // Passes the state the command started from along with its result, since the live parameters
      // may have moved while it ran.
      apply_snapshot_edits(context.instance, context.editor.params, r.before, std::move(r.after));
    }
    // Failures are filed too, without setting the status text. A newer reply with the same tag
    // replaces one not yet taken.
    context.editor.replies.insert_or_assign(std::move(r.tag), std::move(r.reply));
  }
}

}  // namespace brovane
