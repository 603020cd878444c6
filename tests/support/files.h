// Files for tests: the fixtures made before the run, and scratch output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::test {

// A fixture made by an independent tool before the run (tests/fixtures).
std::string Fixture(const std::string& name);
// A path in the folder of files that the tests write; checked after the run
// by tests/check_written.py where a test leaves an expectation beside it.
std::string Written(const std::string& name);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool FileExists(const std::string& path);
// A folder of its own among the written files, emptied of files, so that
// anything a test leaves behind in it shows.
std::string EmptyFolder(const std::string& name);
// The names of a folder's files (not its folders), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

class Dib;
// Leaves an expectation beside a file a test wrote: after the run an
// independent tool must decode `path` to exactly the colours of `picture`
// (each sample within `tolerance` of them, where that is given).
void ExpectPeerReads(const std::string& path, const Dib& picture, const char* tool = "magick",
                     int tolerance = 0);
// The same with the colours given as raw RGB, top row first; `tolerance` is
// the largest difference allowed in a sample (lossy formats).
void ExpectPeerReadsRgb(const std::string& path, int width, int height,
                        const std::vector<std::uint8_t>& rgb, const char* tool = "magick",
                        int tolerance = 0);
// The fixture's raw RGB expectation (top row first), made by the same tool.
std::vector<std::uint8_t> FixtureRgb(const std::string& name);

}  // namespace kova::test
