/*
 * Finds the fixture and output folders, moves whole files in and out of memory, and leaves
 * expectations beside written files. Both folders come from environment variables with a relative
 * fallback. ExpectPeerReads flattens a DIB to raw RGB and hands it to ExpectPeerReadsRgb, which
 * writes the pixels and a small text description next to the tested file.
 */
#include "support/files.h"

#include "support/dib_builder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kova::test {

namespace {
std::string folder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  std::string f = v != nullptr ? v : fallback;
  // Callers append a bare name, so a separator is added where none is present: "written" becomes
  // "written/".
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
  return f;
}
}  // namespace

std::string Fixture(const std::string& name) { return folder("KOVA_FIXTURES", "fixtures") + name; }

std::string Written(const std::string& name) {
  std::string dir = folder("KOVA_WRITTEN", "written");
  // The result is ignored because the folder usually exists already. Only the last level is
  // created, so its parent must exist.
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir + name;
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<std::uint8_t> data;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  return data;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

bool FileExists(const std::string& path) {
  // True for folders as well as files.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder of its own, emptied, so that any file left behind shows.
std::string EmptyFolder(const std::string& name) {
  std::string folder = Written(name);
  CreateDirectoryA(folder.c_str(), nullptr);
  // FolderNames returns a finished list, so deleting does not disturb a running search. Subfolders
  // are left in place.
  for (const std::string& file : FolderNames(folder)) {
    // DeleteFile refuses read-only files, so the attribute is cleared first.
    SetFileAttributesA((folder + "/" + file).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((folder + "/" + file).c_str());
  }
  return folder;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFile has already delivered an entry, so the body runs before the first FindNextFile.
  do
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  // The search order depends on the file system; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectPeerReads(const std::string& path, const Dib& picture, const char* tool, int tolerance) {
  auto h = picture.header();
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  std::vector<std::uint8_t> rgb;
  // Stored row 0 is the bottom one, so counting down puts the top row first.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < h.biWidth; ++x) {
      std::uint32_t c = picture.rgb(x, y);
      rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    }
  ExpectPeerReadsRgb(path, h.biWidth, height, rgb, tool, tolerance);
}

void ExpectPeerReadsRgb(const std::string& path, int width, int height,
                        const std::vector<std::uint8_t>& rgb, const char* tool, int tolerance) {
  WriteFileBytes(path + ".rgb", rgb);
  // Leaves "a.png" from "out/a.png". Without a separator find_last_of gives npos, and npos + 1
  // wraps to 0, keeping the whole name.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  std::string text = "width=" + std::to_string(width) + "\nheight=" + std::to_string(height) +
                     "\npixels=" + name + ".rgb\ntool=" + tool + "\n";
  if (tolerance != 0) text += "tolerance=" + std::to_string(tolerance) + "\n";
  WriteFileBytes(path + ".expect", std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> FixtureRgb(const std::string& name) {
  return ReadFileBytes(Fixture(name));
}

}  // namespace kova::test
