/*
 * Maps the keys of a match report in JSON to the members of Report, in one table built on the
 * first call and handed out by reference from then on. Values are carried as they come: no entry
 * holds a score to a range or a mode to a list of words, and only the two envelopes are given a
 * reader of their own.
 */
#include "engine/devices/dolvek/rig/rig_report.hpp"

namespace brovane::dolvek {

const json::Record<Report>& json_shape(std::type_identity<Report>) {
  // Envelope values beyond the 32-bit range would be written back as null and the rig
  // would no longer read: they fail here instead.
  static const auto envelope = json::list(json::f32_within_range);
  // A report reads only with its required keys present, while optional ones may be missing. Among
  // the optional entries, scored is the one whose member starts as something other than zero or
  // empty: it starts true. No entry here has omit_if_empty, so, unlike solo in Learned, nothing is
  // marked to be dropped from the text when zero or empty.
  static const auto shape = json::Record<Report>("Report")
                                .required("score", &Report::score)
                                .required("confidence", &Report::confidence)
                                .optional("target_env", &Report::target_env, envelope)
                                .optional("result_env", &Report::result_env, envelope)
                                .required("env_err_db", &Report::env_err_db)
                                .required("dyn_err_db", &Report::dyn_err_db)
                                .required("density_err_db", &Report::density_err_db)
                                .required("eq_only_loss", &Report::eq_only_loss)
                                .required("loss", &Report::loss)
                                .required("isolation", &Report::isolation)
                                .required("fitted_with", &Report::fitted_with)
                                .optional("limits", &Report::limits)
                                .required("used_seconds", &Report::used_seconds)
                                .required("source", &Report::source)
                                .required("fit_seconds", &Report::fit_seconds)
                                .optional("engine", &Report::engine)
                                .optional("learn", &Report::learn)
                                .optional("score_parametric", &Report::score_parametric)
                                .optional("scored", &Report::scored)
                                .optional("closeness", &Report::closeness)
                                .optional("score_learned", &Report::score_learned)
                                .optional("learn_steps", &Report::learn_steps)
                                .optional("learn_seconds", &Report::learn_seconds)
                                .optional("learn_mode", &Report::learn_mode)
                                .optional("heldout_parametric", &Report::heldout_parametric)
                                .optional("heldout_learned", &Report::heldout_learned)
                                .optional("squash_db", &Report::squash_db);
  return shape;
}

}  // namespace brovane::dolvek
