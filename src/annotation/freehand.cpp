// AFreehand: a polyline recorded while the left button is dragged.
#include "annotation/ini.h"
#include "annotation/record.h"
#include "annotation/shapes.h"

namespace kova::anno {

// Collects a stroke as image-coordinate nodes: BeginCreate sets the creating flag and the first
// node, and TrackCreate then adds a node for each call and redraws.
AFreehand::AFreehand() {
  tag_ = "FREEHAND";
  word_ = "Freehand";
  ReadStyle("FreeHand");
}

AFreehand::AFreehand(std::string_view line) {
  tag_ = "FREEHAND";
  word_ = "Freehand";
  Load(line, false);
}

void AFreehand::BeginCreate(int x, int y) {
  const View& v = Current().view;
  creating = true;
  nodes.Append(v.ImageX(x), v.ImageY(y));
}

void AFreehand::TrackCreate(int x, int y) {
  // Mouse moves before the button press must not add nodes.
  if (!creating) return;
  const View& v = Current().view;
  nodes.Append(v.ImageX(x), v.ImageY(y));
  Draw(nullptr);
}

void AFreehand::ShowMenu(int x, int y) {
  ShowClassMenu(x, y, "Freehand", {{kCmdLineStyle, "LineMenu"}, {kCmdForeColor, "ForegroundColor"}},
                true);
}

}  // namespace kova::anno
