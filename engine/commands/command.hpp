#pragma once
// What commands answer and the helpers with which handlers read their arguments.
//
// A command is a name and a JSON object of arguments. A handler answers NotMine when the
// command is not its own (or the editor's device is not its device); otherwise it has
// handled the command and gives a reply: a JSON value, or a message for the user.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// A JSON value (success) or a message text (failure, written for the user).
using CommandReply = OrMessage<nlohmann::ordered_json>;

class CommandOutcome {
 public:
  static CommandOutcome handled(CommandReply reply) { return CommandOutcome(std::move(reply)); }
  static CommandOutcome not_mine() { return CommandOutcome(); }

  bool is_not_mine() const { return !reply_.has_value(); }
  // Only for a handled outcome.
  const CommandReply& reply() const& { return *reply_; }
  CommandReply& reply() & { return *reply_; }
  CommandReply&& reply() && { return std::move(*reply_); }

 private:
  CommandOutcome() = default;
  explicit CommandOutcome(CommandReply reply) : reply_(std::move(reply)) {}
  std::optional<CommandReply> reply_;
};

// The value under `key` when `args` is an object holding one; otherwise null.
const nlohmann::ordered_json* arg_member(const nlohmann::ordered_json& args, std::string_view key);
// Whether the value under `key` is the JSON value true.
bool arg_is_true(const nlohmann::ordered_json& args, std::string_view key);
// The text elements of the array under `key` (other elements skipped); empty for anything else.
std::vector<std::string> arg_text_list(const nlohmann::ordered_json& args, std::string_view key);
// A copy of the string under `key` when `args` is an object holding one; otherwise the
// failure "missing '<key>'" (a missing key, a value of another type and arguments that are
// not an object all read the same).
OrMessage<std::string> arg_str(const nlohmann::ordered_json& args, std::string_view key);
// The same test, none instead of the failure.
std::optional<std::string> arg_opt_str(const nlohmann::ordered_json& args, std::string_view key);
// A JSON number under `key` (unsigned, signed or fractional) as a 64-bit float; none for
// anything else (the string "3" included).
std::optional<double> arg_f64(const nlohmann::ordered_json& args, std::string_view key);
// A JSON string value holding a copy of the text.
nlohmann::ordered_json json_string(std::string_view text);

using ParamPair = std::pair<std::string_view, double>;

// Hands a fixed set of settings to a map: when the map holds exactly these ids already,
// only the values are overwritten (nothing is allocated or freed, so the audio thread may
// call it); otherwise the map is rebuilt to hold exactly the pairs.
void fill_param_map(ParamMap& map, std::span<const ParamPair> pairs);
void fill_param_map(ParamMap& map, std::initializer_list<ParamPair> pairs);

}  // namespace brovane
