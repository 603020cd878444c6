// List: the nodes of the node-list shapes with their cursor.
#include "annotation/shapes.h"

namespace kova::anno {

int List::Append(int x, int y) {
  bool wasEmpty = nodes_.empty();
  nodes_.push_back({x, y});
  if (wasEmpty) current_ = nodes_.begin();
  return count();
}

int List::InsertBeforeCurrent(int x, int y) {
  if (nodes_.empty() || current_ == nodes_.end()) return Append(x, y);
  current_ = nodes_.insert(current_, POINT{x, y});
  return count();
}

int List::RemoveCurrent() {
  if (nodes_.empty() || current_ == nodes_.end()) return 0;
  auto next = nodes_.erase(current_);
  if (nodes_.empty())
    current_ = nodes_.end();
  else if (next == nodes_.end())
    current_ = std::prev(nodes_.end());
  else
    current_ = next;
  return count();
}

void List::Seek(int i) {
  Rewind();
  for (int k = 0; k < i; ++k) Advance();
}

}  // namespace kova::anno
