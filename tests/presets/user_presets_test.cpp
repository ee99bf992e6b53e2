/*
 * Checks the store that keeps a user's presets as JSON files, one folder per preset type, and the
 * helpers it uses for names and favourites. Saving turns the type and name into a folder and a
 * file name, writes the file and clears away older files of the same preset. Finding and listing
 * go by the name and type inside each file rather than by the file's own name. Listing and asking
 * for a preset folder also move data from the older quorbin layout to glorn, so a call that looks
 * like a plain read can change the disk. The store tests share a fixture with a temporary settings
 * folder, while the parsing and naming tables need no disk.
 */
#include "engine/presets/user_presets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/presets/preset_names.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Directory order is unspecified, so the names are sorted to make comparisons stable. A folder
// that is missing or cannot be opened gives an empty list through the error code instead of an
// exception.
std::vector<std::string> file_names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the order it is given, because the order of a listing is part of what the tests check.
// Sorting here would hide a mistake in it.
std::vector<std::string> names_of(const std::vector<UserPreset>& presets) {
  std::vector<std::string> out;
  for (const UserPreset& p : presets) out.push_back(p.type + "/" + p.name);
  return out;
}

UserPreset preset(std::string name, std::string type = "zarv", ParamMap params = {}) {
  UserPreset p;
  p.name = std::move(name);
  p.type = std::move(type);
  p.params = std::move(params);
  return p;
}

// GoogleTest builds a new fixture object for every test, so each one starts with its own temporary
// settings folder and no presets from another test.
class PresetStore : public ::testing::Test {
 protected:
  testing::TempSettingsDir dir_{"presets"};
  fs::path presets() const { return dir_.settings() / "presets"; }
};

// Compares whole files, so key order, indentation, number form and the missing final line feed are
// all fixed. The parameters come out sorted by key although they are given as volume, cutoff_hz,
// attack_ms. A whole number keeps its \".0\", and empty fields are still written.
TEST_F(PresetStore, FileBytes) {
  UserPreset p = preset("Warm Pad #2", "zarv", {{"volume", 1.0}, {"cutoff_hz", 1234.5}, {"attack_ms", 0.1}});
  p.category = "pad";
  p.about = "soft \"warm\" pad";
  p.tags = {"soft", "wide"};
  const auto saved = save_user_preset(p);
  ASSERT_TRUE(saved.ok()) << saved.message();
  // The file name has the # replaced, but the name inside the file keeps it. That is why lookups
  // have to read the content.
  EXPECT_EQ(saved.value(), presets() / "zarv" / "Warm Pad _2.json");
  EXPECT_EQ(read_file(saved.value()),
            "{\n"
            "  \"name\": \"Warm Pad #2\",\n"
            "  \"type\": \"zarv\",\n"
            "  \"category\": \"pad\",\n"
            "  \"about\": \"soft \\\"warm\\\" pad\",\n"
            "  \"tags\": [\n"
            "    \"soft\",\n"
            "    \"wide\"\n"
            "  ],\n"
            "  \"params\": {\n"
            "    \"attack_ms\": 0.1,\n"
            "    \"cutoff_hz\": 1234.5,\n"
            "    \"volume\": 1.0\n"
            "  },\n"
            "  \"state\": null\n"
            "}");
  EXPECT_EQ(file_names(presets() / "zarv"), std::vector<std::string>{"Warm Pad _2.json"});  // no temp left

  UserPreset bare = preset("Init", "dolvek");
  bare.state = "{\"rig\":1}";
  // JSON has no form for NaN, so that parameter is left out and the save still succeeds. Only
  // level reaches the file.
  bare.params = {{"gain", std::numeric_limits<double>::quiet_NaN()}, {"level", -18.0}};
  ASSERT_TRUE(save_user_preset(bare).ok());
  EXPECT_EQ(read_file(presets() / "dolvek" / "Init.json"),
            "{\n"
            "  \"name\": \"Init\",\n"
            "  \"type\": \"dolvek\",\n"
            "  \"category\": \"\",\n"
            "  \"about\": \"\",\n"
            "  \"tags\": [],\n"
            "  \"params\": {\n"
            "    \"level\": -18.0\n"
            "  },\n"
            "  \"state\": \"{\\\"rig\\\":1}\"\n"
            "}");
}

TEST_F(PresetStore, RoundTrip) {
  UserPreset p = preset("Bass", "glorn", {{"a", 0.5}, {"b", -3.0}});
  p.tags = {"x"};
  ASSERT_TRUE(save_user_preset(p).ok());
  // The preset was saved as \"Bass\". The lower-case search finds it, and the result carries the
  // stored spelling and the path of the file it came from.
  const auto found = find_user_preset("glorn", "bass");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "Bass");
  EXPECT_EQ(found->type, "glorn");
  EXPECT_EQ(found->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(found->params, (ParamMap{{"a", 0.5}, {"b", -3.0}}));
  EXPECT_FALSE(found->state.has_value());  // written as null, read as none
  EXPECT_EQ(found->file, presets() / "glorn" / "Bass.json");
}

struct ParseCase {
  const char* what;
  const char* text;
  bool readable;
};

// name, type and params are required, and the optional keys must have the right type when present.
// Only state may be null, so a null category is refused. Unknown keys are ignored, yet a key given
// twice makes the text unreadable even deep inside an ignored value.
TEST(UserPresetParse, Table) {
  const ParseCase cases[] = {
      {"minimal", R"({"name":"a","type":"zarv","params":{}})", true},
      {"full", R"({"name":"a","type":"zarv","category":"c","about":"x","tags":["t"],"params":{"p":1},"state":"s"})",
       true},
      {"an extra key", R"({"version":3,"name":"a","type":"zarv","params":{"p":-1.5}})", true},
      {"state null", R"({"name":"a","type":"zarv","params":{},"state":null})", true},
      {"not JSON", R"({"name":"a","type":"zarv","params":{})", false},
      {"not an object", R"(["name"])", false},
      {"no name", R"({"type":"zarv","params":{}})", false},
      {"no type", R"({"name":"a","params":{}})", false},
      {"no params", R"({"name":"a","type":"zarv"})", false},
      {"name not a string", R"({"name":1,"type":"zarv","params":{}})", false},
      {"params not an object", R"({"name":"a","type":"zarv","params":[]})", false},
      {"a parameter that is not a number", R"({"name":"a","type":"zarv","params":{"p":"1"}})", false},
      {"tags not an array", R"({"name":"a","type":"zarv","tags":"t","params":{}})", false},
      {"a tag that is not a string", R"({"name":"a","type":"zarv","tags":["t",2],"params":{}})", false},
      {"category null", R"({"name":"a","type":"zarv","category":null,"params":{}})", false},
      {"state a number", R"({"name":"a","type":"zarv","params":{},"state":5})", false},
      {"a key given twice", R"({"name":"a","name":"b","type":"zarv","params":{}})", false},
      {"a parameter given twice", R"({"name":"a","type":"zarv","params":{"p":1,"p":2}})", false},
      {"a duplicate inside an ignored key", R"({"x":{"k":1,"k":2},"name":"a","type":"zarv","params":{}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_user_preset(c.text).has_value(), c.readable) << c.what;
}

TEST_F(PresetStore, ListingSkipsWhatIsNotAPresetAndSorts) {
  const fs::path zarv = presets() / "zarv";
  // The raw string ends the JSON object that each line below leaves open after its type, so the
  // two halves only parse when joined.
  const std::string body = R"(,"params":{}})";
  write_file(zarv / "b.json", R"({"name":"beta","type":"zarv")" + body);
  write_file(zarv / "a.json", R"({"name":"Beta","type":"zarv")" + body);  // same lower-case name: listing order
  write_file(zarv / "c.json", R"({"name":"Alpha","type":"zarv")" + body);
  write_file(zarv / "d.json", R"({"name":"Éclair","type":"zarv")" + body);  // lower-cases to é, after a..z
  write_file(zarv / "e.json", R"({"name":"zeta","type":"zarv")" + body);
  write_file(zarv / "f.json.tmp", R"({"name":"half","type":"zarv")" + body);
  write_file(zarv / ".json", R"({"name":"dot","type":"zarv")" + body);
  write_file(zarv / "g.JSON", R"({"name":"upper","type":"zarv")" + body);
  write_file(zarv / "h.json", R"({"name":"dup","name":"dup","type":"zarv")" + body);
  write_file(zarv / "i.json", "not json");
  // A folder with a matching name must be skipped, since the listing takes regular files only.
  fs::create_directories(zarv / "j.json");
  write_file(zarv / ".hidden.json", R"({"name":"hidden","type":"zarv")" + body);
  // A preset file may sit in another device's folder; its own type sorts it.
  write_file(presets() / "dolvek" / "r.json", R"({"name":"Rig","type":"dolvek")" + body);
  // Favourites lie beside the type folders, so this file must not appear as a preset or make glorn
  // look like it has any.
  write_file(presets() / "glorn-favourites.txt", "Bass\n");

  // Names sort by their lower-case form. Beta and beta are equal there and keep the order of their
  // files, a.json before b.json. The accented name comes last because its first UTF-8 byte is
  // 0xC3, above the letter z at 0x7A. The file .hidden.json is listed, while .json alone, the .tmp
  // file and the upper-case extension are not.
  EXPECT_EQ(names_of(list_user_presets("zarv")),
            (std::vector<std::string>{"zarv/Alpha", "zarv/Beta", "zarv/beta", "zarv/hidden", "zarv/zeta",
                                      "zarv/Éclair"}));
  // Without a type the listing covers all the folders and sorts by type first, then by name within
  // a type.
  EXPECT_EQ(names_of(list_user_presets()),
            (std::vector<std::string>{"dolvek/Rig", "zarv/Alpha", "zarv/Beta", "zarv/beta", "zarv/hidden",
                                      "zarv/zeta", "zarv/Éclair"}));
  EXPECT_TRUE(list_user_presets("glorn").empty());
}

// The search trims white space and lower-cases beyond ASCII, so É matches é. It does not strip
// accents, which is why \"Eclair Lead\" finds nothing, and the type must match as well.
TEST_F(PresetStore, FindTrimsAndLowerCases) {
  ASSERT_TRUE(save_user_preset(preset("Éclair Lead")).ok());
  const auto found = find_user_preset("zarv", "  ÉCLAIR LEAD\t");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "Éclair Lead");
  EXPECT_FALSE(find_user_preset("zarv", "Eclair Lead").has_value());
  EXPECT_FALSE(find_user_preset("glorn", "Éclair Lead").has_value());
}

// expected_file has two roles, chosen by ok: the path of the saved file on success, or the exact
// error message on failure.
struct SaveCase {
  const char* what;
  std::string type;
  std::string name;
  std::string expected_file;  // relative to the presets folder, or the failure message
  bool ok;
};

TEST_F(PresetStore, SavePaths) {
  const SaveCase cases[] = {
      {"a name of spaces", "zarv", "   ", "the preset needs a name", false},
      {"an empty name", "zarv", "", "the preset needs a name", false},
      {"three question marks", "zarv", "???", "zarv/___.json", true},
      {"surrounding white space", "zarv", "  Lead  ", "zarv/Lead.json", true},
      {"an empty type goes to the folder preset", "", "Lead", "preset/Lead.json", true},
      {"a slash in the name", "zarv", "A/B: test?", "zarv/A_B_ test_.json", true},
  };
  for (const auto& c : cases) {
    const auto saved = save_user_preset(preset(c.name, c.type));
    ASSERT_EQ(saved.ok(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(saved.value(), presets() / c.expected_file) << c.what;
      EXPECT_TRUE(fs::is_regular_file(saved.value())) << c.what;
    } else {
      EXPECT_EQ(saved.message(), c.expected_file) << c.what;
    }
  }
}

// The type becomes a folder name and the name becomes a file name, so each must shrink to a single
// path element whatever it contains. All of these saves are expected to succeed with replaced
// characters, not to be refused.
TEST_F(PresetStore, UserTextNeverLeavesThePresetsFolder) {
  // The length is needed because the string would otherwise end at the embedded NUL and hold only
  // \"a\".
  const std::string nul("a\0b", 3);
  const struct {
    std::string type;
    std::string name;
  } cases[] = {
      {"..", "x"},          {".", "x"},          {"../..", "x"},      {"/etc", "x"},    {"a/../../b", "x"},
      {"zarv", ".."},       {"zarv", "../../x"}, {"zarv", "/etc/passwd"}, {nul, nul}, {"...", "."},
      {"\\..\\..", "x"},    {" .. ", "x"},
  };
  // The presets folder may not exist yet, and the weak form accepts that while still resolving
  // links and dots. The saved paths go through the same call, so the two can be compared.
  const fs::path root = fs::weakly_canonical(presets());
  for (const auto& c : cases) {
    const auto saved = save_user_preset(preset(c.name, c.type));
    ASSERT_TRUE(saved.ok()) << c.type << " " << c.name << ": " << saved.message();
    const fs::path file = fs::weakly_canonical(saved.value());
    // The file must lie exactly two levels below the presets folder: one for the type and one for
    // the file.
    EXPECT_EQ(file.parent_path().parent_path(), root) << c.type << " " << c.name << " -> " << file;
    // A folder name made only of dots would point at the folder itself or its parent, so at least
    // one other character is required.
    EXPECT_NE(file.parent_path().filename().string().find_first_not_of('.'), std::string::npos) << file;
  }
  // Nothing was written beside the settings folder.
  EXPECT_EQ(file_names(dir_.root()), std::vector<std::string>{"settings"});
  // Together with the check above, this catches a stray file that a wrong path would leave one or
  // two levels up.
  EXPECT_EQ(file_names(dir_.settings()), std::vector<std::string>{"presets"});
}

// Two presets are the same when their type and lower-case name agree. Saving \"Bass\" therefore
// clears away both bass.json and the hand-named file that holds \"BASS\". \"Bassline\" only shares
// a beginning, so its file stays.
TEST_F(PresetStore, SavingReplacesTheSamePresetInAnotherCase) {
  ASSERT_TRUE(save_user_preset(preset("bass", "glorn", {{"a", 1.0}})).ok());
  // A file whose name does not follow its preset's name is found by its content.
  write_file(presets() / "glorn" / "renamed by hand.json", R"({"name":"BASS","type":"glorn","params":{}})");
  write_file(presets() / "glorn" / "other.json", R"({"name":"Bassline","type":"glorn","params":{}})");

  const auto saved = save_user_preset(preset("Bass", "glorn", {{"a", 2.0}}));
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(file_names(presets() / "glorn"), (std::vector<std::string>{"Bass.json", "other.json"}));
  const auto listed = list_user_presets("glorn");
  EXPECT_EQ(names_of(listed), (std::vector<std::string>{"glorn/Bass", "glorn/Bassline"}));
  // The value 2.0 shows that the surviving entry is the new save and not one of the files it
  // replaced.
  EXPECT_EQ(listed[0].params.at("a"), 2.0);

  // Saving again under the very same name replaces the file in place.
  ASSERT_TRUE(save_user_preset(preset("Bass", "glorn", {{"a", 3.0}})).ok());
  EXPECT_EQ(file_names(presets() / "glorn"), (std::vector<std::string>{"Bass.json", "other.json"}));
  EXPECT_EQ(find_user_preset("glorn", "bass")->params.at("a"), 3.0);
}

// Older files of a preset may be removed only once the new one is in place. If they were removed
// first, a failed rename would lose the user's preset.
TEST_F(PresetStore, AFailedSaveKeepsTheOldPreset) {
  ASSERT_TRUE(save_user_preset(preset("bass", "glorn", {{"a", 1.0}})).ok());
  const std::string before = *read_file(presets() / "glorn" / "bass.json");
  // Something that is not a file sits where the new name would go: the rename fails.
  fs::create_directories(presets() / "glorn" / "Bass.json" / "inside");

  const auto saved = save_user_preset(preset("Bass", "glorn", {{"a", 2.0}}));
  ASSERT_FALSE(saved.ok());
  // Searching backwards from position 0 makes this a test for the beginning of the message. The
  // rest is the system's own error text, which differs between platforms.
  EXPECT_EQ(saved.message().rfind("could not write " + (presets() / "glorn" / "Bass.json").string() + ": ", 0), 0u)
      << saved.message();
  EXPECT_EQ(read_file(presets() / "glorn" / "bass.json"), before);
  // Bass.json in this list is the blocking folder, not a saved file.
  EXPECT_EQ(file_names(presets() / "glorn"), (std::vector<std::string>{"Bass.json", "bass.json"}));  // no temp left
}

// A rename swaps the folder entry for a finished file, so a reader sees either the old or the new
// content and never half of one. The test makes this visible with a hard link, a second name for
// the same stored data.
TEST_F(PresetStore, ReplacesByRenameNeverInPlace) {
  ASSERT_TRUE(save_user_preset(preset("Lead", "zarv", {{"a", 1.0}})).ok());
  const fs::path file = presets() / "zarv" / "Lead.json";
  const std::string before = *read_file(file);
  // A second name for the old file: a write in place would change what it reads.
  fs::create_hard_link(file, dir_.root() / "old-lead.json");
  ASSERT_TRUE(save_user_preset(preset("Lead", "zarv", {{"a", 2.0}})).ok());
  // The link still leads to the old data. Had the save written into the existing file, this name
  // would show the new content too.
  EXPECT_EQ(read_file(dir_.root() / "old-lead.json"), before);
  EXPECT_EQ(find_user_preset("zarv", "lead")->params.at("a"), 2.0);
}

TEST_F(PresetStore, FolderThatCannotBeCreated) {
  // A plain file takes the place of the type's folder, so creating the folder fails and the save
  // has to report that instead of a write error.
  write_file(presets() / "zarv", "a file where the folder should be");
  const auto saved = save_user_preset(preset("Lead", "zarv"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.message().rfind("could not create " + (presets() / "zarv").string() + ": ", 0), 0u)
      << saved.message();
}

// Sets up one preset that can move, one whose name is already taken in glorn, one that cannot be
// parsed, and favourites in both the old and the new file. Each has a different outcome after the
// first listing.
TEST_F(PresetStore, QuorbinMigration) {
  const fs::path old_dir = presets() / "quorbin";
  write_file(old_dir / "Organ.json",
             R"({"name":"Organ","type":"quorbin","params":{"cutoff":0.5,"osc2_octave":2}})");
  write_file(old_dir / "Taken.json", R"({"name":"Taken","type":"quorbin","params":{}})");
  write_file(old_dir / "broken.json", "{");
  write_file(presets() / "glorn" / "Taken.json", R"({"name":"Taken","type":"glorn","params":{"kept":1}})");
  write_file(presets() / "quorbin-favourites.txt", "GLORN ORGAN\r\nclavinet bite\n\n  \nHearth Organ\nPluck");
  write_file(presets() / "glorn-favourites.txt", "Hearth Organ\n");

  // Listing starts the migration, so the preset that was only in the old folder is already part of
  // this result.
  const auto listed = list_user_presets("glorn");
  EXPECT_EQ(names_of(listed), (std::vector<std::string>{"glorn/Organ", "glorn/Taken"}));
  const auto organ = find_user_preset("glorn", "organ");
  ASSERT_TRUE(organ.has_value());
  // Only the missing octave keys are added, with 1.0. osc2_octave was in the file and keeps its
  // 2.0.
  EXPECT_EQ(organ->params, (ParamMap{{"cutoff", 0.5}, {"osc1_octave", 1.0}, {"osc2_octave", 2.0}, {"osc3_octave", 1.0}}));
  // Reads the moved file directly to show that the type inside it was rewritten. A file still
  // marked quorbin would not be listed under glorn.
  EXPECT_EQ(parse_user_preset(*read_file(presets() / "glorn" / "Organ.json"))->type, "glorn");
  EXPECT_EQ(find_user_preset("glorn", "taken")->params, (ParamMap{{"kept", 1.0}}));  // the glorn file stays

  // What could not move stays, and so does its folder.
  EXPECT_EQ(file_names(old_dir), (std::vector<std::string>{"Taken.json", "broken.json"}));
  // Old favourites are renamed first and then appended if they are new. \"GLORN ORGAN\" becomes
  // \"Hearth Organ\", which is already there, so it is dropped, as is the later plain entry.
  // \"clavinet bite\" becomes \"Clav Bite\", blank lines vanish, and \"Pluck\" is taken although
  // it has no line feed.
  EXPECT_EQ(read_file(presets() / "glorn-favourites.txt"), "Hearth Organ\nClav Bite\nPluck\n");
  EXPECT_FALSE(fs::exists(presets() / "quorbin-favourites.txt"));

  // Once everything can move, the old folder goes.
  fs::remove(old_dir / "broken.json");
  fs::remove(presets() / "glorn" / "Taken.json");
  // The second listing runs the migration again, so a move that was blocked earlier is retried
  // within the same process.
  EXPECT_EQ(names_of(list_user_presets("glorn")), (std::vector<std::string>{"glorn/Organ", "glorn/Taken"}));
  EXPECT_FALSE(fs::exists(old_dir));
  // This is the old file's content now: its empty parameters gain all the octave keys, and
  // \"kept\" is gone with the file that was deleted above.
  EXPECT_EQ(find_user_preset("glorn", "taken")->params,
            (ParamMap{{"osc1_octave", 1.0}, {"osc2_octave", 1.0}, {"osc3_octave", 1.0}}));
}

// \"Clavinet Bite\" is renamed to \"Clav Bite\", so the third line repeats it and is dropped.
// \"clav bite\" stays because favourites are compared with their case, unlike preset names in a
// search.
TEST_F(PresetStore, QuorbinFavouritesWithoutAGlornFile) {
  write_file(presets() / "quorbin-favourites.txt", "Clavinet Bite\r\nclav bite\nClav Bite\n");
  EXPECT_EQ(preset_dir("glorn"), presets() / "glorn");  // runs the migration, creates nothing more
  EXPECT_EQ(read_file(presets() / "glorn-favourites.txt"), "Clav Bite\nclav bite\n");
  // Asking for the folder's path must not create it. Saving a preset is what does that.
  EXPECT_FALSE(fs::exists(presets() / "glorn"));
}

// Reading drops the carriage return and lines of only white space, but keeps a trailing space that
// belongs to a name, as in \"B \". Writing ends every name with a line feed, the last one too, so
// more names can be appended.
TEST(PresetFavourites, TextForm) {
  EXPECT_EQ(parse_favourites("A\r\n\nB \n  \r\nC"), (std::vector<std::string>{"A", "B ", "C"}));
  EXPECT_EQ(favourites_text({"A", "B"}), "A\nB\n");
}

// The text is trimmed, and nothing left gives \"preset\". Letters and digits of other scripts are
// kept, while other characters become one underscore each, so \"C:\\x\" gets two. Dots survive
// next to other characters, as in \".hidden\" and \".._x\", but a name of dots alone has each dot
// replaced.
TEST(PresetFileStem, Table) {
  const struct {
    std::string text;
    std::string stem;
  } cases[] = {
      {"Warm Pad #2", "Warm Pad _2"},
      {"A/B: test?", "A_B_ test_"},
      {"  ", "preset"},
      {"", "preset"},
      {"???", "___"},
      {"Rock & Roll's +-._", "Rock & Roll's +-._"},
      {"  Lead\t", "Lead"},
      {"Ünïcödé 日本 ٣", "Ünïcödé 日本 ٣"},
      {"tab\tinside", "tab_inside"},
      {"nbsp\u00A0inside", "nbsp_inside"},
      {std::string("a\0b", 3), "a_b"},
      {"bad\xFF" "byte", "bad_byte"},
      {"..", "__"},
      {".", "_"},
      {" ... ", "___"},
      {"../x", ".._x"},
      {"C:\\x", "C__x"},
      {".hidden", ".hidden"},
      {"glorn", "glorn"},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_file_stem(c.text), c.stem) << c.text;
}

// The two functions have separate tables, so a name known to one passes through the other
// unchanged. The lookup ignores outer white space and case but not inner spacing, so two spaces in
// \"clavinet  bite\" prevent a match. A name without a match is returned exactly as given, outer
// spaces included.
TEST(PresetRenames, Table) {
  const struct {
    std::string in;
    std::string more;  // rename_old_preset_more
    std::string wave;  // rename_old_preset
  } cases[] = {
      {"  Wurli ", "  Wurli ", "Reed Piano"},
      {"MOOG BASS", "MOOG BASS", "Ladder Bass"},
      {"Wurli Deluxe", "Wurli Deluxe", "Wurli Deluxe"},
      {"glorn organ", "Hearth Organ", "glorn organ"},
      {" Clavinet Bite\t", "Clav Bite", " Clavinet Bite\t"},
      {"clavinet  bite", "clavinet  bite", "clavinet  bite"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rename_old_preset(c.in), c.wave) << c.in;
    EXPECT_EQ(rename_old_preset_more(c.in), c.more) << c.in;
  }
}

// A key counts as missing only when it is absent from the map. osc2_octave is present with 0.0 and
// must not be raised to 1.0, and unrelated keys stay as they are.
TEST(PresetOctaveKeys, AddsOnlyWhatIsMissing) {
  ParamMap params{{"osc2_octave", 0.0}, {"x", 5.0}};
  migrate_octave_keys(params);
  EXPECT_EQ(params, (ParamMap{{"osc1_octave", 1.0}, {"osc2_octave", 0.0}, {"osc3_octave", 1.0}, {"x", 5.0}}));
}

}  // namespace
}  // namespace brovane
