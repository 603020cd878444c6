// AImage: a picture file stretched into a box.
#include "annotation/shapes.h"

#include <cstdio>

#include "annotation/record.h"
#include "annotation/ui.h"

namespace kova::anno {

namespace {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

AImage::AImage() {
  backColor = 255;
  fillMode = kOpaque;
}

AImage::AImage(std::string_view line, const char* file) {
  complete = true;
  fillMode = kOpaque;
  std::string text(line);
  long f[4] = {};
  unsigned long back = backColor;
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %lX", &f[0], &f[1], &f[2], &f[3], &back);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  backColor = back;
  path = std::string(file ? file : "").substr(0, kPathLength - 1);
  if (LoadImage(true) == nullptr) MessageBoxA(nullptr, "Can not load Image", "Error", MB_OK);
  UpdateHandles();
}

AImage::AImage(std::string_view line) {
  complete = true;
  fillMode = kOpaque;
  std::string text(line);
  long f[4] = {};
  unsigned long back = backColor;
  char word[kPathLength] = {};
  std::sscanf(text.c_str(), "%ld %ld %ld %ld %lX %449s", &f[0], &f[1], &f[2], &f[3], &back, word);
  left = Coordinate(f[0]), top = Coordinate(f[1]);
  width = Coordinate(f[2]), height = Coordinate(f[3]);
  backColor = back;
  path = word;
  // Saved paths may hold blanks: then the path is the rest of the line from
  // where its first word begins.
  if (!path.empty() && !FileExists(path)) {
    std::size_t at = text.find(word);
    if (at != std::string::npos) path = text.substr(at, kPathLength - 1);
  }
  if (LoadImage(true) == nullptr) MessageBoxA(nullptr, "Can not load Image", "Error", MB_OK);
  UpdateHandles();
}

HBITMAP AImage::LoadImage(bool upperCasePath) {
  picture = LoadPicture(path);
  if (upperCasePath)
    for (char& ch : path) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return picture.bitmap.get();
}

bool AImage::ChooseFile() {
  std::string file;
  // A cancelled dialog keeps the picture that was there.
  if (!ChoosePictureFile(Current().window, "tif", file)) return false;
  path = file.substr(0, kPathLength - 1);
  if (LoadImage(false) == nullptr) MessageBoxA(nullptr, "Can not load BitMap", "Error", MB_OK);
  return true;
}

void AImage::EndCreate(int x, int y) {
  TakeDraggedBox(x, y);
  complete = true;
  ChooseFile();
}

bool AImage::Paint(const Canvas& c) {
  const int l = c.X(left), t = c.Y(top);
  PaintPicture(c.dc, picture, l, t, Trunc(width * c.zoom + 1), Trunc(height * c.zoom + 1),
               !c.burn());
  return true;
}

void AImage::ShowMenu(int x, int y) { ShowClassMenu(x, y, "Image", {{kCmdBackColor, "Picture"}}); }

void AImage::OnCommand(int id) {
  if (id != kCmdBackColor) return;
  ChooseFile();
  Invalidate(5);
}

std::string AImage::SaveToText() {
  // The path is the rest of the record: only a line feed could end it
  // early; an ordinary path is unchanged.
  return Format("[IMAGE] %d %d %d %d %X ", left, top, width, height,
                static_cast<unsigned>(backColor)) +
         RecordText(path, {});
}

}  // namespace kova::anno
