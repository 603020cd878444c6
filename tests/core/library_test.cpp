// Loading the library, its version, and how failures are shown.
#include <gtest/gtest.h>

#include "kova.h"
#include "support/message_boxes.h"

using kova::test::MessageBoxWatcher;

TEST(Library, VersionIsSix) { EXPECT_EQ(kova_getversion(), 6.0); }

TEST(Library, ExportsAreUndecorated) {
  // GetModuleHandleA only finds a module that is already loaded and adds no reference, so nothing
  // is freed here.
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "readbmpfile"), nullptr);
  // The suffix @32 is the stdcall decoration for 32 bytes of arguments; callers that look the
  // export up by its plain name depend on its absence.
  EXPECT_EQ(GetProcAddress(module, "readbmpfile@32"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_readbmpfile@32"), nullptr);
}

TEST(Library, StringTableHoldsTheMessages) {
  HMODULE module = GetModuleHandleA("KOVA2001.DLL");
  char text[80];
  struct Case {
    int id;
    const char* text;
  };
  for (Case c :
       {Case{20090, "Invalid BMP image"},
        Case{20006, "Sorry, there are legal restrictions on arithmetic coding"},
        Case{20139, "ZLIB error"}, Case{20245, "Application transferred too many scanlines"},
        Case{20195, "The Rotate Image 90 degrees (clockwise) operation failed"}}) {
    // LoadStringA returns the number of characters copied, 0 when the id has no string. It cuts
    // text to the buffer, so a message of 80 characters or more would not compare equal here.
    ASSERT_GT(LoadStringA(module, c.id, text, sizeof text), 0) << c.id;
    EXPECT_STREQ(text, c.text);
  }
  for (int missing : {20015, 20237, 20185, 20005})
    EXPECT_EQ(LoadStringA(module, missing, text, sizeof text), 0) << missing;
}

// A failing call shows its text only when showErrors is exactly 1.
TEST(Library, FailureIsShownOnlyWhenAsked) {
  const char notBmp[] = "GIF89a not a bitmap at all";
  // The value 2 tells a test for exactly 1 from a test for nonzero. Each value gets a watcher of
  // its own, so boxes seen in one round do not count in the next.
  for (short show : {0, 2, 1}) {
    MessageBoxWatcher boxes;
    HGLOBAL dib = nullptr;
    EXPECT_EQ(rdbmpstreamdib(notBmp, sizeof notBmp, 0, 0, &dib, nullptr, 0, nullptr, show),
              KOVA_E_BMP_INVALID);
    EXPECT_EQ(dib, nullptr);
    Sleep(show == 1 ? 0 : 100);  // give a wrongly shown box the time to appear
    auto seen = boxes.seen();
    if (show == 1) {
      // This stops the test before seen[0] is read from an empty list.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].caption, "Error");
      EXPECT_EQ(seen[0].text, "Invalid BMP image");
    } else {
      EXPECT_TRUE(seen.empty()) << "showErrors " << show;
    }
  }
}
