/*
 * Tells for each family name asked about whether fontconfig has an installed font for it, under
 * that name or under one the configuration puts in its place. font_families_drawable loads a
 * configuration of its own, lists the installed families once as folded keys, then tests each name
 * against that set. Doubt counts as yes: a name is answered false only after the lookup went
 * through and found nothing.
 */
#include "platform/font_families.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <string_view>

namespace platform {

namespace {

// fontconfig compares family names ignoring ASCII case and blanks.
std::string family_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    // Only the space is dropped and only A to Z are lowered, so "DejaVu Sans" becomes "dejavusans"
    // and the bytes of other scripts stay as they are. Both sides of a comparison must go through
    // here.
    if (c == ' ') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

struct ConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

std::set<std::string> installed_families(FcConfig* config) {
  std::set<std::string> keys;
  // A pattern with no properties matches every font. A failed allocation leaves the set empty,
  // which the caller takes as no answer.
  std::unique_ptr<FcPattern, PatternFree> any(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetFree> family_only(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!any || !family_only) return keys;
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config, any.get(), family_only.get()));
  if (!fonts) return keys;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font names its family once per language it is named in.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
      keys.insert(family_key(reinterpret_cast<const char*>(family)));
  }
  return keys;
}

// The name itself, or what the configuration binds to it strongly, is installed.
bool drawable(FcConfig* config, const std::set<std::string>& installed, const std::string& name) {
  if (installed.contains(family_key(name))) return true;
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
    return true;
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return true;
  FcValue value;
  FcValueBinding binding;
  for (int n = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
    // A weakly bound family is only a fallback, so an installed one does not make the name
    // drawable.
    if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
    if (installed.contains(family_key(reinterpret_cast<const char*>(value.u.s)))) return true;
  }
  return false;
}

}  // namespace

std::vector<bool> font_families_drawable(const std::vector<std::string>& names) {
  std::vector<bool> answer(names.size(), true);
  if (names.empty()) return answer;
  std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
  if (!config) return answer;
  const std::set<std::string> installed = installed_families(config.get());
  // With no font listed at all the answer is not to be trusted.
  if (installed.empty()) return answer;
  for (std::size_t i = 0; i < names.size(); ++i) answer[i] = drawable(config.get(), installed, names[i]);
  return answer;
}

}  // namespace platform
