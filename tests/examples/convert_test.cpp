// The example converter as a newcomer runs it: pictures made by an
// independent tool, converted into every format it writes, each written
// file left for the independent decoders of tests/check_written.py.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/files.h"

namespace kova::test {
namespace {

// Runs kova_convert.exe (beside this program) on `in` and `out`; its exit
// code, or -1 when it could not be started or did not end in time.
int Convert(const std::string& in, const std::string& out) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program = self;
  program = program.substr(0, program.find_last_of("\\/") + 1) + "kova_convert.exe";
  std::string line;
  for (const std::string& part : {program, in, out})
    line.append(line.empty() ? "\"" : " \"").append(part).append("\"");
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &start, &process))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

TEST(ExampleConverter, WritesEveryFormatByTheTargetsExtension) {
  struct Source {
    const char* file;
    const char* rgb;  // its colours as ImageMagick decodes them
  };
  struct Target {
    const char* extension;
    const char* tool;
    int tolerance;
  };
  for (Source s : {Source{"examples-24.bmp", "examples-24.rgb"},
                   Source{"examples-8-rle.bmp", "examples-8-rle.rgb"}}) {
    const bool trueColour = std::string(s.file) == "examples-24.bmp";
    // A true-colour picture loses colours in GIF's 256, and JPEG changes
    // every picture, most of all the sharp edges of a palette one: there
    // the bound tells only a turned or channel-swapped picture. Elsewhere
    // every colour is kept.
    for (Target t : {Target{"bmp", "magick", 0}, Target{"gif", "pil", trueColour ? 24 : 0},
                     Target{"jpg", "magick", trueColour ? 40 : 100}, Target{"png", "pil", 0},
                     Target{"tif", "magick", 0}, Target{"pcx", "pil", 0}, Target{"tga", "pil", 0},
                     Target{"eps", "ghostscript", 0}}) {
      std::string out = Written(std::string("convert-") + s.file + "." + t.extension);
      DeleteFileA(out.c_str());
      ASSERT_EQ(0, Convert(Fixture(s.file), out)) << out;
      ASSERT_TRUE(FileExists(out)) << out;
      ExpectPeerReadsRgb(out, 16, 8, FixtureRgb(s.rgb), t.tool, t.tolerance);
    }
  }
}

TEST(ExampleConverter, RefusesATargetItCannotWriteAndAnInputItCannotRead) {
  std::string out = Written("convert-refused.xyz");
  EXPECT_EQ(2, Convert(Fixture("examples-24.bmp"), out));
  EXPECT_FALSE(FileExists(out));
  EXPECT_EQ(1, Convert(Fixture("examples-24.rgb"), Written("convert-x.bmp")));
  EXPECT_FALSE(FileExists(Written("convert-x.bmp")));
}

}  // namespace
}  // namespace kova::test
