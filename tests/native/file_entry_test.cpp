// The file entry's head as the file loop reads it: from bytes written out by hand, and entry after
// entry into one FileEntry, which must then hold the last entry alone, nothing of an earlier one.
#include "foundation/format/file_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/format/corrupt_codes.h"

namespace halberd::format {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& bytes) {
  out.push_back(uint8_t(bytes.size()));  // every text here is shorter than 255 bytes
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// UTF-16LE of an ASCII text.
std::string Utf16Bytes(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

struct Head {
  uint32_t kind, flags, attributes, size;
  std::vector<int32_t> time;
  uint32_t msi_level;
  std::string name, second_text, target_folder, icon_path, arguments, start_in;  // the last four ASCII
};

std::vector<uint8_t> Bytes(const Head& h) {
  std::vector<uint8_t> out;
  for (uint32_t v : {kFileEntryMagic, h.kind, h.flags, h.attributes, h.size}) PutU32(out, v);
  for (int32_t t : h.time) PutU32(out, uint32_t(t));
  PutU32(out, h.msi_level);
  PutText(out, h.name);
  PutText(out, h.second_text);
  for (const std::string* t : {&h.target_folder, &h.icon_path, &h.arguments, &h.start_in}) PutText(out, Utf16Bytes(*t));
  return out;
}

const Head kFull{7, 0x23, 0x21, 4096, {2024, 5, 6, 7, 8, 9}, 3,
                 "library-with-a-long-name.dll", "Second text that is long enough", "bin\\plugins\\extra\\",
                 "C:\\Icons\\app.ico", "/register /quiet", "{00000000-0000-0000-0000-000000000001}"};
const Head kBare{0, 0, 0xFFFFFFFF, 0, {0, 0, 0, -1, 0, 0}, 0, "a", "", "", "", "", ""};

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void ExpectEntryIs(const FileEntry& e, const Head& h) {
  EXPECT_EQ(e.kind, int32_t(h.kind));
  EXPECT_EQ(e.flags, h.flags);
  EXPECT_EQ(e.attributes, h.attributes);
  EXPECT_EQ(e.size, int32_t(h.size));
  EXPECT_EQ(std::vector<int32_t>(e.time.begin(), e.time.end()), h.time);
  EXPECT_EQ(e.msi_ui_level, int32_t(h.msi_level));
  EXPECT_EQ(e.name, h.name);
  EXPECT_EQ(e.second_text, h.second_text);
  EXPECT_EQ(e.target_folder, U16(h.target_folder));
  EXPECT_EQ(e.icon_path, U16(h.icon_path));
  EXPECT_EQ(e.arguments, U16(h.arguments));
  EXPECT_EQ(e.start_in, U16(h.start_in));
}

TEST(FileEntryHead, ReadsTheFieldsWhereTheBytesPutThem) {
  const std::vector<uint8_t> bytes = Bytes(kFull);
  ByteReader in(bytes.data(), bytes.size());
  FileEntry e;
  ASSERT_EQ(ReadFileEntryHead(in, e), corrupt::kNone);
  EXPECT_TRUE(in.at_end());
  ExpectEntryIs(e, kFull);
  EXPECT_EQ(e.overwrite_mode(), 0);
}

TEST(FileEntryHead, AnEntryReadIntoOneThatHeldAnotherKeepsNothingOfIt) {
  std::vector<uint8_t> bytes = Bytes(kFull);
  const std::vector<uint8_t> bare = Bytes(kBare);
  bytes.insert(bytes.end(), bare.begin(), bare.end());
  ByteReader in(bytes.data(), bytes.size());
  FileEntry e;
  ASSERT_EQ(ReadFileEntryHead(in, e), corrupt::kNone);
  ASSERT_EQ(ReadFileEntryHead(in, e), corrupt::kNone);
  EXPECT_TRUE(in.at_end());
  ExpectEntryIs(e, kBare);
}

TEST(FileEntryHead, ATextThatRunsPastTheBytesIsNotAnEntry) {
  std::vector<uint8_t> bytes = Bytes(kFull);
  bytes.resize(bytes.size() - 1);  // the start-in text lacks its last byte
  ByteReader in(bytes.data(), bytes.size());
  FileEntry e;
  EXPECT_EQ(ReadFileEntryHead(in, e), corrupt::kEntrySizeTable);
}

}  // namespace
}  // namespace halberd::format
