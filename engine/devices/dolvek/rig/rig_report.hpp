#pragma once
// The match report a captured rig carries: made by the workstation's matcher, kept and
// written back unchanged here. Its envelopes use the rig's 60-band grid.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::dolvek {

struct Report {
  double score = 0.0;
  double confidence = 0.0;
  std::vector<float> target_env;
  std::vector<float> result_env;
  double env_err_db = 0.0;
  double dyn_err_db = 0.0;
  double density_err_db = 0.0;
  double eq_only_loss = 0.0;
  double loss = 0.0;
  std::string isolation;
  std::string fitted_with;
  std::vector<std::string> limits;
  double used_seconds = 0.0;
  std::string source;
  double fit_seconds = 0.0;
  std::string engine;
  std::string learn;
  double score_parametric = 0.0;
  bool scored = true;
  std::string closeness;
  double score_learned = 0.0;
  std::uint64_t learn_steps = 0;
  double learn_seconds = 0.0;
  std::string learn_mode;
  double heldout_parametric = 0.0;
  double heldout_learned = 0.0;
  double squash_db = 0.0;

  bool operator==(const Report&) const = default;
};

const json::Record<Report>& json_shape(std::type_identity<Report>);

}  // namespace brovane::dolvek
