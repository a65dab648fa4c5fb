// What the jobs record of what went in: SHA-256 against the published test vectors, the digests
// of a backup's areas, and the records of a backup, an upload and a restore on the simulated
// device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"
#include "jobs/file_io.h"
#include "jobs/firmware_upload.h"
#include "jobs/job_record.h"
#include "jobs/settings_backup.h"
#include "jobs/settings_file.h"
#include "jobs/settings_restore.h"
#include "jobs/sha256.h"

namespace qv {
namespace {

std::string HexOf(const std::string& text) {
  return HexText(Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// FIPS 180-4's examples and the NIST test vectors: one block, a padding that takes a second
// block (56 bytes), two blocks of message, and a million bytes.
TEST(Sha256, PublishedTestVectors) {
  EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(HexOf("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                  "klmnopqrlmnopqrsmnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  EXPECT_EQ(HexOf(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(AreaDigests, CoverTheBytesARestoreWritesOfEachArea) {
  std::vector<uint8_t> image(kSettingsImageBytes, 0x11);
  const uint8_t fat[] = {4,    0x05, 0,  0, 0x40, 0, 7, 0,  // area 1 at 64, 7 bytes: 3 hashed
                         0x20, 0,    2,  0,                 // area 2 shorter than 4 bytes
                         0x10, 0,    40, 0,                 // area 3 below the image
                         0xE0, 0x0F, 40, 0};                // area 4 at 4064: past the image
  std::copy(std::begin(fat), std::end(fat), image.begin());
  image[32] = 'a';
  image[33] = 'b';
  image[34] = 'c';
  image[35] = 'x';  // one of the last 4 bytes, never written: not hashed
  std::vector<AreaDigest> digests = AreaDigests(image);
  ASSERT_EQ(digests.size(), 4u);
  EXPECT_EQ(digests[0], (AreaDigest{1, 64, 3, HexOf("abc")}));
  EXPECT_EQ(digests[1], (AreaDigest{2, 32, 0, std::nullopt}));
  EXPECT_EQ(digests[2], (AreaDigest{3, 16, 36, std::nullopt}));
  EXPECT_EQ(digests[3], (AreaDigest{4, 4064, 36, std::nullopt}));

  image[0] = 24;
  EXPECT_TRUE(AreaDigests(image).empty()) << "no device table holds 24 areas";
}

class Records : public test::JobTest {};

TEST_F(Records, ABackupAnUploadAndARestoreNameTheirFilesByDigest) {
  JobResult backup = BackupSettings(*ctx);
  ASSERT_EQ(backup.outcome, JobOutcome::kDone);
  std::vector<uint8_t> written = ReadWholeFile(*backup.settings_file);
  EXPECT_EQ(backup.record.settings, DigestOf(written));
  EXPECT_EQ(backup.record.settings->size, 4066u);
  ASSERT_EQ(backup.record.areas.size(), 4u);
  const auto& settings = Model().settings;
  for (size_t i = 0; i < 4; ++i) {
    auto [start, length] = sim::DeviceModel::DefaultAreas()[i];
    AreaDigest expected{i + 1, start, static_cast<uint16_t>(length - 4),
                        HexText(Sha256(settings.data() + start, length - 4u))};
    EXPECT_EQ(backup.record.areas[i], expected) << i;
  }
  EXPECT_FALSE(backup.record.firmware);

  std::vector<uint8_t> rom = test::RomFor(2);
  ChooseFile("прошивка.rom", rom);
  JobResult upload = UploadFirmware(*ctx);
  ASSERT_EQ(upload.outcome, JobOutcome::kDone);
  EXPECT_EQ(upload.record.firmware, (FileDigest{HexText(Sha256(rom)), rom.size()}));

  ui.file = *backup.settings_file;
  JobResult restore = RestoreSettings(*ctx);
  ASSERT_EQ(restore.outcome, JobOutcome::kDone);
  EXPECT_EQ(restore.record.settings, DigestOf(written));
}

}  // namespace
}  // namespace qv
