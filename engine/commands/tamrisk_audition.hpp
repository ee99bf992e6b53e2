#pragma once
// "tamrisk_audition": a chord slot, a chord text, an embedded progression or a list of
// chords, turned into audition commands for one running chord tool.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"
#include "engine/devices/tamrisk/proc/audition_command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane::tamrisk {

// Every message is decided before anything is pushed.
CommandReply tamrisk_audition_command(TamriskInstanceEntry& entry, const PanelSnapshot& snapshot,
                                      const nlohmann::ordered_json& args);

// By slug: an equal name first, then the first name that contains it.
const Progression* find_progression(std::string_view text);

}  // namespace brovane::tamrisk
