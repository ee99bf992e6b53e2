// Every interface id as a Linux host sees it in memory, written out byte for byte: a
// wrong word or a Windows (GUID-order) layout of the declarations shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/vst3/vst3_interfaces.hpp"

namespace {

// Writes the bytes in the order they lie in memory, with a space after the fourth, eighth and
// twelfth: 32 digits and 3 spaces, the form the table below is written in.
std::string hex(const vst3::Tuid& id) {
  std::string out;
  // Two digits and the terminating null that snprintf adds.
  char two[3];
  for (int i = 0; i < 16; ++i) {
    // Without the cast a byte such as C0 would, where char is signed, widen to a negative int and
    // print as FFFFFFC0, which the buffer cuts to "FF".
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(id.bytes[i]));
    out += two;
    if (i % 4 == 3 && i != 15) out += ' ';
  }
  return out;
}

// The id is held by reference, so a row does not own what it compares.
struct IdCase {
  const char* name;
  const vst3::Tuid& id;
  const char* bytes;
};

// The expected text is typed out, not built from the declarations, so an error there cannot cancel
// itself out. With the GUID order IPluginBase would begin DB8D8822 6E15AE45 instead of 22888DDB
// 156E45AE.
TEST(InterfaceIds, AreTheBigEndianBytesOfTheirWords) {
  const IdCase cases[] = {
      {"FUnknown", vst3::FUnknown::iid, "00000000 00000000 C0000000 00000046"},
      {"IPluginBase", vst3::IPluginBase::iid, "22888DDB 156E45AE 8358B348 08190625"},
      {"IPluginFactory", vst3::IPluginFactory::iid, "7A4D811C 52114A1F AED9D2EE 0B43BF9F"},
      {"IPluginFactory2", vst3::IPluginFactory2::iid, "0007B650 F24B4C0B A464EDB9 F00B2ABB"},
      {"IPluginFactory3", vst3::IPluginFactory3::iid, "4555A2AB C1234E57 9B122910 36878931"},
      {"IBStream", vst3::IBStream::iid, "C3BF6EA2 30994752 9B6BF990 1EE33E9B"},
      {"IComponent", vst3::IComponent::iid, "E831FF31 F2D54301 928EBBEE 25697802"},
      {"IAudioProcessor", vst3::IAudioProcessor::iid, "42043F99 B7DA453C A569E79D 9AAEC33D"},
      {"IProcessContextRequirements", vst3::IProcessContextRequirements::iid,
       "2A654303 EF764E3D 95B5FE83 730EF6D0"},
      {"IEditController", vst3::IEditController::iid, "DCD7BBE3 7742448D A874AACC 979C759E"},
      {"IComponentHandler", vst3::IComponentHandler::iid, "93A0BEA3 0BD045DB 8E890B0C C1E46AC6"},
      {"IComponentHandler2", vst3::IComponentHandler2::iid, "F040B4B3 A36045EC ABCDC045 B4D5A2CC"},
      {"IHostApplication", vst3::IHostApplication::iid, "58E595CC DB2D4969 8B6AAF8C 36A664E5"},
      {"IParamValueQueue", vst3::IParamValueQueue::iid, "01263A18 ED074F6F 98C9D356 4686F9BA"},
      {"IParameterChanges", vst3::IParameterChanges::iid, "A4779663 0BB64A56 B44384A8 466FEB9D"},
      {"IEventList", vst3::IEventList::iid, "3A2C4214 346349FE B2C4F397 B9695A44"},
      {"IPlugView", vst3::IPlugView::iid, "5BC32507 D06049EA A6151B52 2B755B29"},
      {"IPlugFrame", vst3::IPlugFrame::iid, "367FAF01 AFA94693 8D4DA2A0 ED0882A3"},
      {"IPlugViewContentScaleSupport", vst3::IPlugViewContentScaleSupport::iid,
       "65ED9690 8AC44525 8AADEF7A 72EA703F"},
      {"IRunLoop", vst3::IRunLoop::iid, "18C35366 97764F1A 9C5B8385 7A871389"},
      {"IEventHandler", vst3::IEventHandler::iid, "561E65C9 13A0496F 813A2C35 654D7983"},
      {"ITimerHandler", vst3::ITimerHandler::iid, "10BDD94F 41424774 821FAD8F ECA72CA9"},
  };
  // EXPECT goes on after a mismatch, so one run names every wrong id.
  for (const IdCase& c : cases) EXPECT_EQ(hex(c.id), c.bytes) << c.name;
}

TEST(InterfaceIds, CompareAllSixteenBytes) {
  EXPECT_TRUE(vst3::same_id(vst3::IComponent::iid.bytes, vst3::IComponent::iid));
  EXPECT_FALSE(vst3::same_id(vst3::IComponent::iid.bytes, vst3::IAudioProcessor::iid));
  // A null id has to compare unequal instead of being read.
  EXPECT_FALSE(vst3::same_id(nullptr, vst3::IComponent::iid));
}

}  // namespace
