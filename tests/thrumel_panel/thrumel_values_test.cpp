// The drum panel's pure pieces: pad and bus value texts, the waveform band's columns, the
// envelope and EQ curve points, choke labels, kit row filtering, the kit status record,
// the meters and the narrow layout.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "panels/devices/thrumel/thrumel_panel.hpp"

namespace brovane::thrumel_values_test {
namespace {

using Json = nlohmann::ordered_json;

TEST(ThrumelPadValueText, Table) {
  struct Case {
    std::size_t row;
    double value;
    std::string_view text;
  };
  // The special words win over the number formats: near-zero pan is "C", 9999.5 is "full" while
  // 9999.0 still reads as 10.00 s, and a choice past the end of its list (row 37, value 7) gives
  // an empty text. The format is picked from the raw value and rounding comes after, so 99.96
  // keeps the one-decimal form and reads "100.0 ms".
  const Case cases[] = {
      {1, 0.004, "C"},         {1, -1.0, "L100"},      {1, -0.4, "L40"},        {1, 0.25, "R25"},
      {7, 9999.5, "full"},     {7, 9999.0, "10.00 s"}, {7, 2500.0, "2.50 s"},   {7, 150.0, "150 ms"},
      {7, 12.5, "12.5 ms"},    {10, 19990.0, "off"},   {11, 20.5, "off"},       {16, -1.0, "kit"},
      {16, 0.0, "none"},       {16, 2.6, "3"},         {0, 0.04, "0.0 dB"},     {0, 3.0, "+3.0 dB"},
      {0, -12.5, "-12.5 dB"},  {2, 12.0, "+12 st"},    {2, 0.5, "+0.5 st"},     {2, 0.02, "0 st"},
      {2, -0.5, "-0.5 st"},    {3, 0.0, "+0 ct"},      {24, 1.0, "Q 1.0"},      {27, 2.5, "Q 2.5"},
      {31, 1.0, "off"},        {31, 4.0, "4.0:1"},     {37, 2.0, "tube"},       {37, 7.0, ""},
      {5, 99.96, "100.0 ms"},  {12, 0.5, "50 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_pad_value(c.row, c.value), c.text) << thrumel::PAD_CONTROLS[c.row].id << " " << c.value;
  }
  // The same row as the "off" case above, well below the value at which it reads as off.
  EXPECT_EQ(format_pad_value(10, 1000.0), "1.00 kHz");
}

TEST(ThrumelBusValueText, Table) {
  struct Case {
    BusFormat format;
    double value;
    std::string_view text;
  };
  // Amount and Percent differ at the bottom: Amount says "off" for 0.004, Percent keeps "0 %". A
  // decibel value that rounds to zero loses its plus sign. 7.25 is exact in binary, so it is a
  // true tie and goes to the even digit, 7.2.
  const Case cases[] = {
      {BusFormat::Amount, 0.004, "off"},     {BusFormat::Amount, 0.3, "30 %"},
      {BusFormat::Percent, 0.0, "0 %"},       {BusFormat::Seconds, 1.2, "1.20 s"},
      {BusFormat::Decibels, 0.04, "0.0 dB"},  {BusFormat::Decibels, -3.0, "-3.0 dB"},
      {BusFormat::Decibels, 2.0, "+2.0 dB"},  {BusFormat::Crossfade, 0.4, "hard"},
      {BusFormat::Crossfade, 3.0, "3 vel"},   {BusFormat::VelocitySpread, 0.5, "\u00b112"},
      {BusFormat::VelocitySpread, 0.0, "off"}, {BusFormat::Lateness, 0.04, "off"},
      {BusFormat::Lateness, 7.25, "7.2 ms"},  {BusFormat::Count, 24.0, "24"},
  };
  for (const Case& c : cases) EXPECT_EQ(bus_value_text(c.format, c.value), c.text) << c.value;
}

TEST(ThrumelPlotCurve, ColumnsAndDegenerateRects) {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter p(&target, {0, 0, 6000, 400});
  // Each entry is a low and a high value. The high of 2.0 lies beyond full scale on purpose, to
  // show the clamp.
  const std::vector<std::pair<float, float>> two = {{-0.5f, 0.5f}, {-1.0f, 2.0f}};
  const std::vector<std::pair<float, float>> one = {{-0.5f, 0.5f}};
  struct Case {
    Rect rect;
    std::size_t entries;
    std::size_t columns;
  };
  // Rects are given by their edges, so the last one has no width at all and still gets 2 columns.
  // The count is one per point of width, held to 2..1600; fewer than two entries or no height
  // return 0 and draw nothing.
  const Case cases[] = {
      {{0, 0, 100, 50}, 1, 0},    // one entry: nothing
      {{0, 0, 1, 50}, 2, 2},      // 1 point wide: still 2 columns
      {{0, 0, 5000, 50}, 2, 1600},
      {{0, 0, 100, 0}, 2, 0},     // no height: nothing
      {{10, 0, 10, 50}, 2, 2},
  };
  for (const Case& c : cases) {
    rec.clear();
    const auto& overview = c.entries == 1 ? one : two;
    EXPECT_EQ(plot_curve(p, c.rect, overview, 1.0f, false, {}, Rgba::hex(0xf2b544)), c.columns);
    if (c.columns == 0) {
      EXPECT_TRUE(rec.ops().empty());
    }
  }
  // The band: columns - 1 quads at alpha 89 in one strip (two triangles each), then the
  // two outlines; values are held to the half height and the band always holds the
  // centre line.
  rec.clear();
  const Rect r{0, 0, 100, 100};
  ASSERT_EQ(plot_curve(p, r, two, 1.0f, false, {}, Rgba::hex(0xffffff)), 100u);
  const auto band = rec.of_kind(DrawKind::Mesh);
  ASSERT_EQ(band.size(), 1u);
  // Two vertices per column make 200, and 100 columns have 99 gaps, each a quad of two triangles.
  EXPECT_EQ(band[0]->vertices.size(), 200u);
  EXPECT_EQ(band[0]->indices.size(), 99u * 6u);
  EXPECT_EQ(band[0]->vertices[0].colour, Rgba::from_straight(255, 255, 255, 89));
  const auto paths = rec.of_kind(DrawKind::Path);
  ASSERT_EQ(paths.size(), 2u);
  // Full scale is 47 of the 50 points of half height. The upper outline ends on the last entry's
  // high, so y is 3; the lower one starts on the first entry's low of -0.5, so y is 73.5.
  EXPECT_NEAR(paths[0]->points.back().y, 50.0f - 47.0f, 1e-4f);  // 2.0 held to 1
  EXPECT_NEAR(paths[1]->points.front().y, 50.0f + 0.5f * 47.0f, 1e-4f);
  // Reversed reads the last entry first; the shape scales.
  rec.clear();
  // Scaling comes before the clamp: 2.0 x 0.25 = 0.5 puts the point at 26.5. Clamped first, it
  // would be 1 x 0.25 and the point would sit at 38.25.
  plot_curve(p, r, two, 1.0f, true, [](float) { return 0.25f; }, Rgba::hex(0xffffff));
  EXPECT_NEAR(rec.of_kind(DrawKind::Path)[0]->points.front().y, 50.0f - 0.5f * 47.0f, 1e-4f);
}

TEST(ThrumelCurvePoints, EnvelopeShape) {
  const Rect r{0, 0, 240, 100};
  EnvelopeCurve e;
  // The lead-in is a share of the width: 24 of the 240 points. At 1000 ms across 240 points the
  // attack then runs from 24 to 48, the hold to 60, and 200 ms of decay ends at 108.
  e.lead_in = 0.1f;
  e.a = 1000.0;  // the width is 1000 ms
  e.b = 1.0;
  e.attack_ms = 100.0;
  e.hold_ms = 50.0;
  e.decay_ms = 200.0;
  std::vector<Vec2> pts;
  envelope_curve_points(r, e, 0, 240, pts);
  // Both ends of the range are included, so 0 to 240 gives 241 points, and a point's index equals
  // its x here.
  ASSERT_EQ(pts.size(), 241u);
  EXPECT_FLOAT_EQ(pts[0].y, 47.0f);  // before the lead-in: silence at 47 %
  EXPECT_FLOAT_EQ(pts[24].y, 47.0f);
  EXPECT_NEAR(pts[36].y, 47.0f * 0.5f, 0.05f);  // half way up the attack (t = 50 ms)
  EXPECT_NEAR(pts[60].y, 0.0f, 1e-4f);           // full level through the hold
  // 200 ms after the hold the level is 60 dB down.
  const double level = 1.0 - pts[108].y / 47.0;
  EXPECT_NEAR(20.0 * std::log10(level), -60.0, 0.01);
  EXPECT_FLOAT_EQ(pts[120].x, 120.0f);
  // No attack starts at full level; an infinite decay holds it.
  e.attack_ms = 0.0;
  e.decay_ms = std::numeric_limits<double>::infinity();
  pts.clear();
  // Starting at 30 skips the lead-in, which ends at 24, so every one of the 211 points must stand
  // at full level.
  envelope_curve_points(r, e, 30, 240, pts);
  ASSERT_EQ(pts.size(), 211u);
  for (const Vec2& q : pts) EXPECT_FLOAT_EQ(q.y, 0.0f);
}

// An RBJ peaking bell at f0 with gain g and Q.
std::array<double, 5> rbj_peak(double f0, double gain_db, double q, double rate) {
  const double A = std::pow(10.0, gain_db / 40.0), w = 2.0 * std::numbers::pi * f0 / rate;
  const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
  const double a0 = 1.0 + alpha / A;
  return {(1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0};
}

TEST(ThrumelCurvePoints, EqCurveFollowsTheBiquadResponse) {
  const std::array<std::array<double, 5>, 2> sections = {rbj_peak(1000.0, 9.0, 1.0, 48000.0),
                                                         rbj_peak(8000.0, -6.0, 2.0, 48000.0)};
  const Rect r{0, 0, 404, 112};  // points at x = 2 + 4 i (n = 100)
  EqCurve eq;
  // x0 and x1 carry fmin and fmax on a logarithmic axis. They are separate from the rect, which
  // decides where the points fall.
  eq.x0 = 2.0f;
  eq.x1 = 402.0f;
  eq.fmin = 20.0;
  eq.fmax = 20000.0;
  eq.rate = 48000.0;
  eq.sections = sections;
  eq.points = 100;
  eq.range_db = 18.0;
  eq.scale_db = 18.0;
  std::vector<Vec2> pts;
  eq_curve_points(r, eq, pts);
  ASSERT_EQ(pts.size(), 100u);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The axis read backwards: 1000 is fmax / fmin, so x = 2 is 20 Hz and the middle, x = 202, is
    // about 632 Hz.
    const double f = 20.0 * std::pow(1000.0, (pts[i].x - 2.0) / 400.0);
    // The response computed here: the bells' gains add in dB.
    double db = 0.0;
    for (const auto& c : sections) {
      const double w = 2.0 * std::numbers::pi * f / 48000.0;
      // Real and imaginary parts of the numerator, then of the denominator, on the unit circle at
      // w. Their squared sizes are powers, hence 10 and not 20 in front of the logarithm.
      const double nr = c[0] + c[1] * std::cos(w) + c[2] * std::cos(2 * w), ni = -c[1] * std::sin(w) - c[2] * std::sin(2 * w);
      const double dr = 1.0 + c[3] * std::cos(w) + c[4] * std::cos(2 * w), di = -c[3] * std::sin(w) - c[4] * std::sin(2 * w);
      db += 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
    }
    // 56 is the middle of the rect and 18 dB spans 50 points, so the curve stays within 6..106.
    // The sum of the bells is clamped, not each bell.
    EXPECT_NEAR(pts[i].y, 56.0 - 50.0 * std::clamp(db, -18.0, 18.0) / 18.0, 1e-3) << f;
  }
  // At the first bell's centre the curve stands 9 dB up.
  const float x1k = 2.0f + 400.0f * static_cast<float>(std::log(1000.0 / 20.0) / std::log(1000.0));
  std::vector<Vec2> at;
  EqCurve one = eq;
  // A view of the first section in the array above, without a copy; the array has to outlive it.
  one.sections = std::span(sections).first(1);
  one.points = 1;
  // Points start 2 in from the rect's left edge, so a rect beginning at x1k - 2 puts its single
  // point right on the bell's centre.
  eq_curve_points({x1k - 2.0f, 0, x1k + 2.0f, 112}, one, at);
  ASSERT_EQ(at.size(), 1u);
  // 9 of 18 dB is half of the 50 points, so y is 31.
  EXPECT_NEAR(at[0].y, 56.0 - 50.0 * 9.0 / 18.0, 1e-3);
  // A graph without width draws nothing (and divides by nothing).
  pts.clear();
  eq.x1 = eq.x0;
  eq_curve_points(r, eq, pts);
  EXPECT_TRUE(pts.empty());
}

TEST(ThrumelChokeLabels, LeadingThenGroups) {
  std::vector<std::string> out = {"kept"};
  const std::vector<std::string> leading = {"Kit (2)", "None"};
  // Labels are appended and the vector isn't cleared, so "kept" stays in front. Both group numbers
  // are included.
  choke_group_labels(leading, 1, 3, out);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "Kit (2)", "None", "Group 1", "Group 2", "Group 3"}));
  out.clear();
  // A first group above the last is an empty range and adds no label.
  choke_group_labels({}, 5, 4, out);
  EXPECT_TRUE(out.empty());
}

TEST(ThrumelKitRows, FilterByCategoryAndWords) {
  const Json rows = Json::parse(R"([
    {"id": "a", "name": "808 Room", "category": "Electronic", "tags": ["kick", "boom"], "about": "Deep."},
    {"id": "b", "name": "Brush Kit", "category": "acoustic", "tags": ["jazz"], "about": "Soft KICK and snare", "user": true},
    {"id": "c", "name": "Tape Loops", "category": "lofi", "tags": [], "about": "808 kick tape", "user": "true"},
    {"id": "d", "category": 7, "tags": "kick"},
    "not a row"
  ])");
  // The filter returns pointers into this array, so rows must stay alive and unchanged while they
  // are used.
  const std::span<const Json> all(rows.get_ref<const Json::array_t&>().data(), rows.size());
  // Joins the ids of the matching rows in list order; "!" stands for a row that isn't an object,
  // so malformed rows can be seen in the result.
  auto ids = [&](std::size_t category, std::string_view search) {
    const std::vector<std::string> words = search_words(search);
    std::string out;
    for (const Json* r : filter_kit_rows(all, category, words)) out += r->is_object() ? r->value("id", "?") : "!";
    return out;
  };
  // Category 0 with no words keeps everything, even the row with a numeric category and the plain
  // string; blanks alone count as no words.
  EXPECT_EQ(ids(0, ""), "abcd!");
  EXPECT_EQ(ids(0, "   \t "), "abcd!");
  EXPECT_EQ(ids(0, "808 KICK"), "ac");        // both words, any case, in name, tags or about
  EXPECT_EQ(ids(0, "kick 808 boom"), "a");
  EXPECT_EQ(ids(2, ""), "a");                  // the category lower-cased, compared exactly
  // Row a has the word too, but its category is electronic.
  EXPECT_EQ(ids(1, "kick"), "b");
  // Row c holds the string "true", which is not the boolean and doesn't count.
  EXPECT_EQ(ids(6, ""), "b");                  // Yours: only "user": true
  EXPECT_EQ(ids(4, "808"), "c");
  EXPECT_EQ(ids(0, "electronic boom"), "a");   // the category is searched too
}

TEST(ThrumelKitRows, SizeAndCreditTexts) {
  EXPECT_EQ(kit_size_text(Json::parse(R"({"pads": 1, "disk_mb": 3.4})"), false), "1 pad  \u00b7  3 MB");
  // The flag picks download_mb over disk_mb: 40.6 rounds to 41, and the disk size of 1 is ignored.
  EXPECT_EQ(kit_size_text(Json::parse(R"({"pads": 12, "download_mb": 40.6, "disk_mb": 1})"), true), "12 pads  \u00b7  41 MB");
  // A pad count that is not a whole number, or is negative as in the next case, is left out
  // together with its separator; a missing size reads as 0 MB.
  EXPECT_EQ(kit_size_text(Json::parse(R"({"pads": 2.5, "disk_mb": 7})"), false), "7 MB");
  EXPECT_EQ(kit_size_text(Json::parse(R"({"pads": -1})"), false), "0 MB");
  EXPECT_EQ(kit_credits_line("Ann", "CC0"), "Ann  \u00b7  Licence CC0");
  EXPECT_EQ(kit_credits_line("", "CC0"), "Licence CC0  \u00b7  made for Brovane");
  EXPECT_EQ(kit_credits_line("Ann", ""), "Ann");
  EXPECT_EQ(kit_credits_line("", ""), "Made for Brovane");
}

TEST(ThrumelKitStatus, Records) {
  thrumel::InstallProgress failed;
  failed.id = "deep-dub";
  failed.name = "Deep Dub";
  failed.stage = "failed";
  failed.error = "connection refused";
  failed.bytes = 100;
  failed.total = 400;
  // This copy keeps the stage "failed", so the "unavailable" expected below can come from the
  // missing flag alone, which outranks the stage.
  thrumel::InstallProgress missing = failed;
  missing.missing = true;
  missing.error = "no such pack";
  thrumel::InstallProgress running = failed;
  running.stage = "downloading";
  running.error.reset();

  // Without a progress row the record is made from the id: the stage is waiting and the name is
  // the id with its words capitalised.
  const KitStatus waiting = kit_status_of("boom-room", std::nullopt);
  EXPECT_EQ(waiting.stage, "waiting");
  EXPECT_EQ(waiting.name, "Boom Room");
  EXPECT_TRUE(waiting.starter);
  EXPECT_EQ(waiting.bytes_done + waiting.bytes_total, 0u);

  const KitStatus gone = kit_status_of("deep-dub", missing);
  EXPECT_EQ(gone.stage, "unavailable");
  EXPECT_EQ(gone.detail, "no such pack");
  EXPECT_EQ(gone.bytes_done + gone.bytes_total, 0u);  // whatever the row counted
  EXPECT_FALSE(gone.starter);

  const KitStatus f = kit_status_of("deep-dub", failed);
  EXPECT_EQ(f.stage, "failed");
  EXPECT_EQ(f.detail, "connection refused");
  const KitStatus r = kit_status_of("deep-dub", running);
  EXPECT_EQ(r.stage, "downloading");
  EXPECT_EQ(r.bytes_done, 100u);
  EXPECT_EQ(r.bytes_total, 400u);

  thrumel::State s;
  EXPECT_FALSE(status_kit_id(s));
  // Without a kit_id the id is the last folder of the kit path, with or without a closing slash.
  s.kit = "/somewhere/kits/deep-dub";
  EXPECT_EQ(status_kit_id(s), "deep-dub");
  s.kit = "/somewhere/kits/deep-dub/";
  EXPECT_EQ(status_kit_id(s), "deep-dub");
  // These bytes are not valid UTF-8, so the path yields no id at all.
  s.kit = std::string("/kits/\xff\xfe");
  EXPECT_FALSE(status_kit_id(s));
  s.kit_id = "boom-room";
  // kit_id goes first: the unreadable path is still set and no longer matters.
  EXPECT_EQ(status_kit_id(s), "boom-room");
}

TEST(ThrumelStatusCard, BytesFractionAndWords) {
  const std::uint64_t mb = 1048576;
  EXPECT_EQ(status_bytes_text(5 * mb, 20 * mb), "5 / 20 MB");
  EXPECT_FLOAT_EQ(status_fraction(5 * mb, 20 * mb), 0.25f);
  // An unknown total leaves just the bytes done and a fraction of 0, with no division by zero.
  EXPECT_EQ(status_bytes_text(3 * mb, 0), "3 MB");
  EXPECT_EQ(status_fraction(3 * mb, 0), 0.0f);
  EXPECT_EQ(status_bytes_text(0, 0), "starting");
  // More bytes than announced must not push the bar past its end.
  EXPECT_EQ(status_fraction(30, 20), 1.0f);
  EXPECT_EQ(status_word("verifying"), "Checking");
  EXPECT_EQ(status_word("unpacking"), "Unpacking");
  EXPECT_EQ(status_word("done"), "Loading");
  EXPECT_EQ(status_word("waiting"), "Getting");
  // A stage the table doesn't know falls back to the same word as waiting.
  EXPECT_EQ(status_word("whatever"), "Getting");
}

TEST(ThrumelMeters, HoldLevelFlashAndClickLight) {
  ThrumelPanelState s;
  std::array<float, 128> lane0{}, lane1{};
  lane0[36] = 0.5f;
  lane1[38] = 6.0f;
  // The click time equals the time passed to the first update, so the click light is at its full
  // 1.0 there.
  s.pad_clicked_at[40] = 1.0;
  EXPECT_TRUE(update_thrumel_meters(s, lane0, lane1, 0.8f, 0.2f, 1.0));
  EXPECT_FLOAT_EQ(s.meter_hold[0], 0.8f);
  EXPECT_FLOAT_EQ(s.pad_flash[36], 0.8f);  // 1.6 x the voice level
  EXPECT_FLOAT_EQ(s.pad_level[38], 6.0f);
  EXPECT_FLOAT_EQ(s.pad_flash[40], 1.0f);  // a click lights fully
  lane0.fill(0.0f);
  lane1.fill(0.0f);
  update_thrumel_meters(s, lane0, lane1, 0.0f, 0.0f, 1.125);
  // With silent input each call multiplies once: 0.88 for the hold, 0.9 for the level, 0.86 for
  // the flash. The fall goes by calls, not by time; the 0.125 s matters just to the click light.
  EXPECT_FLOAT_EQ(s.meter_hold[0], 0.8f * 0.88f);
  EXPECT_FLOAT_EQ(s.pad_level[38], 6.0f * 0.9f);
  EXPECT_FLOAT_EQ(s.pad_flash[36], 0.8f * 0.86f);
  EXPECT_FLOAT_EQ(s.pad_flash[40], 0.86f);  // the click's own term is 0.5, the fall 0.86
  // Values that are not finite count as 0 and never stick.
  lane0[50] = std::nanf("");
  lane1[50] = std::numeric_limits<float>::infinity();
  update_thrumel_meters(s, lane0, lane1, std::nanf(""), -std::numeric_limits<float>::infinity(), 1.25);
  EXPECT_EQ(s.pad_flash[50], 0.0f);
  EXPECT_EQ(s.pad_level[50], 0.0f);
  EXPECT_TRUE(std::isfinite(s.meter_hold[0]));
  EXPECT_TRUE(std::isfinite(s.meter_hold[1]));
  // The extra frames stop once every flash is at or under 0.01.
  int frames = 0;
  double t = 1.25;
  while (update_thrumel_meters(s, lane0, lane1, 0.0f, 0.0f, t += 1.0 / 60.0) && frames < 200) ++frames;
  // The brightest flash has fallen twice, to about 0.74. At 0.86 a call it needs 29 calls to pass
  // 0.01, well under 40; the 200 in the loop keeps a flash that never fades from hanging the test.
  EXPECT_LT(frames, 40);
  for (float f : s.pad_flash) EXPECT_LE(f, 0.01f);
}

TEST(ThrumelMeters, OutputMeterColoursAndScale) {
  EXPECT_EQ(output_meter_colour(0.7f), Rgba::hex(0xd8c24a));
  EXPECT_EQ(output_meter_colour(0.71f), Rgba::hex(0xe05545));
  EXPECT_EQ(output_meter_colour(0.35f), Rgba::hex(0x4cb87c));
  EXPECT_EQ(output_meter_colour(0.36f), Rgba::hex(0xd8c24a));
  EXPECT_EQ(output_meter_fraction(0.0f), 0.0f);
  EXPECT_EQ(output_meter_fraction(1.0f), 1.0f);
  // The scale follows decibels: full scale is 1 and 24 dB below it is one half.
  EXPECT_NEAR(output_meter_fraction(std::pow(10.0f, -24.0f / 20.0f)), 0.5f, 1e-5f);
  EXPECT_EQ(output_meter_fraction(std::nanf("")), 0.0f);
}

TEST(ThrumelHeader, StepTargetsAndLoadedText) {
  const Json three = Json::parse(R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])");
  const Json one = Json::parse(R"([{"id": "a"}])");
  EXPECT_EQ(thrumel_step_target(Json::array(), "a", true), std::nullopt);
  // Steps wrap at both ends: next from the last kit is the first, previous from the first is the
  // last.
  EXPECT_EQ(thrumel_step_target(three, "c", true), 0u);
  EXPECT_EQ(thrumel_step_target(three, "a", false), 2u);
  EXPECT_EQ(thrumel_step_target(three, "b", true), 2u);
  // An id that isn't in the list, or an empty one, leads to the first kit in either direction.
  EXPECT_EQ(thrumel_step_target(three, "zz", false), 0u);
  EXPECT_EQ(thrumel_step_target(three, "", true), 0u);
  EXPECT_EQ(thrumel_step_target(one, "a", true), 0u);
  EXPECT_EQ(thrumel_step_target(one, "a", false), 0u);
  // A megabyte is 1048576 bytes here, which makes this 12.3. "mic" loses its s at exactly 1, while
  // "hits" stays plural.
  EXPECT_EQ(loaded_kit_text(12897485, 72, 2), "12.3 MB  \u00b7  72 hits  \u00b7  2 mics");
  EXPECT_EQ(loaded_kit_text(0, 1, 1), "0.0 MB  \u00b7  1 hits  \u00b7  1 mic");
  EXPECT_EQ(loaded_kit_text(0, 0, 0), "0.0 MB  \u00b7  0 hits  \u00b7  0 mics");
}

TEST(ThrumelNarrowLayout, KnobSizesAndKitKnobs) {
  struct Case {
    float height;
    float knob;
    bool kit_knobs;
  };
  // Knobs stay within 18..32. At 18 the two knob rows end 96 + 36 = 132 below the top, which
  // leaves 70 points at a height of 202 and 71 at 203; the kit knobs appear from the latter.
  const Case cases[] = {{248.0f, 94.0f / 3.0f, true}, {200.0f, 18.0f, false}, {600.0f, 32.0f, true}, {202.0f, 18.0f, false}, {203.0f, 18.0f, true}};
  for (const Case& c : cases) {
    const ThrumelNarrowLayout l = thrumel_narrow_layout({8, 44, 708, 44 + c.height});
    EXPECT_NEAR(l.knob, c.knob, 1e-3f) << c.height;
    EXPECT_EQ(l.kit_knobs, c.kit_knobs) << c.height;
    EXPECT_NEAR(l.second_row.bottom, 44.0f + 96.0f + 2.0f * l.knob, 1e-3f);
    EXPECT_NEAR(l.second_row.top, l.first_row.bottom + 4.0f, 1e-3f);
  }
  const ThrumelNarrowLayout l = thrumel_narrow_layout({8, 44, 708, 292});
  // The grid takes the smaller of 0.56 of the width (392) and 1.5 times the height (372), so it
  // ends at 380 and the name starts at 388.
  EXPECT_FLOAT_EQ(l.grid.right, 8.0f + std::min(0.56f * 700.0f, 1.5f * 248.0f));
  EXPECT_FLOAT_EQ(l.name.left, l.grid.right + 8.0f);
}

TEST(ThrumelMicMixer, KnobSizeLimits) {
  // The knob stays within 22..38 and the tighter of the two sizes decides: 200 alone would allow
  // 38, but with 70 as the second size it drops to 22.
  EXPECT_FLOAT_EQ(mic_mixer_knob(200.0f, 102.0f), 38.0f);
  EXPECT_FLOAT_EQ(mic_mixer_knob(100.0f, 102.0f), 30.0f);
  EXPECT_FLOAT_EQ(mic_mixer_knob(40.0f, 102.0f), 22.0f);  // eight mics in a narrow column
  EXPECT_FLOAT_EQ(mic_mixer_knob(200.0f, 70.0f), 22.0f);
}

}  // namespace
}  // namespace brovane::thrumel_values_test
