// The parameters extension: the instance's parameter list and shared values as a host
// sees them. Host ids are CLAP ids, turned into list positions in constant time.
#include <cstring>
#include <string_view>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/params_ext.hpp"
#include "clap-plugins/rt.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

// Each kind can be automated, and the whole-number kinds add the stepped flag. Only Choice adds
// the enum flag, which tells a host that its values are named entries.
std::uint32_t info_flags(ParamKind kind) {
  switch (kind) {
    case ParamKind::Continuous:
      return CLAP_PARAM_IS_AUTOMATABLE;
    case ParamKind::Stepped:
    case ParamKind::Switch:
      return CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
    case ParamKind::Choice:
      return CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM;
  }
  // Reached only by a value outside the enumerators, which is then reported like a continuous
  // parameter.
  return CLAP_PARAM_IS_AUTOMATABLE;
}

std::uint32_t CLAP_ABI params_count(const clap_plugin_t* plugin) {
  const PluginInstance* inst = instance_of(plugin);
  return inst ? static_cast<std::uint32_t>(inst->params.params.size()) : 0;
}

bool CLAP_ABI params_get_info(const clap_plugin_t* plugin, std::uint32_t index,
                              clap_param_info_t* info) {
  const PluginInstance* inst = instance_of(plugin);
  if (!inst || !info || index >= inst->params.params.size()) return false;
  const ClapParam& p = inst->params.params[index];
  info->id = p.clap_id;
  info->flags = info_flags(p.kind);
  // No cookie is offered, so a host has only the id to name a parameter by.
  info->cookie = nullptr;
  copy_text_cut(info->name, sizeof info->name, p.name);
  copy_text_cut(info->module, sizeof info->module, p.module);
  info->min_value = p.min;
  info->max_value = p.max;
  info->default_value = p.default_value;
  return true;
}

bool CLAP_ABI params_get_value(const clap_plugin_t* plugin, clap_id id, double* out) {
  const PluginInstance* inst = instance_of(plugin);
  if (!inst) return false;
  const auto index = inst->params.index_of_clap_id(id);
  // A false return leaves the host's variable untouched.
  if (!index || !out) return false;
  *out = inst->shared->value(*index);
  return true;
}

bool CLAP_ABI params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value,
                                   char* buffer, std::uint32_t size) {
  const PluginInstance* inst = instance_of(plugin);
  if (!inst) return false;
  const auto index = inst->params.index_of_clap_id(id);
  if (!index || !buffer || size == 0) return false;
  // The text is built as a std::string, which can throw on allocation, and no exception may cross
  // the C interface into the host.
  try {
    const std::string text = param_value_text(inst->params, *index, value);
    copy_text_cut(buffer, size, text);
    return true;
  } catch (...) {
    return false;
  }
}

bool CLAP_ABI params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text,
                                   double* out) {
  const PluginInstance* inst = instance_of(plugin);
  if (!inst) return false;
  const auto index = inst->params.index_of_clap_id(id);
  if (!index || !text || !out) return false;
  const std::string_view t(text);
  // Malformed UTF-8 from the host is refused here, before the parser sees it.
  if (!is_valid_utf8(t)) return false;
  try {
    const auto v = parse_param_text(inst->params, *index, t);
    if (!v) return false;
    *out = *v;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Steps back from the limit while the first byte left out is a continuation byte. For the bytes 61
// C3 A9 and limit 2, text[2] is A9, so n drops to 1; C3 starts a character, so the result is 1 and
// the split character goes entirely. Reading text[n] is in range because longer text is the only
// kind that gets past the first line.
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

void copy_text_cut(char* out, std::size_t size, std::string_view text) {
  if (!out || size == 0) return;
  // One byte is kept for the NUL; size is at least 1 here, so the subtraction cannot wrap.
  const std::size_t n = utf8_prefix_length(text, size - 1);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The entries are positional and must keep the member order of clap_plugin_params_t.
const clap_plugin_params_t kParamsExtension = {params_count,         params_get_info,
                                               params_get_value,     params_value_to_text,
                                               params_text_to_value, params_flush};

}  // namespace brovane
