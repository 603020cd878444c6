// Sections, tables, blocks and the eight entity types the renderer draws;
// every other section, table, entity and group is skipped.
#include "vector/dxf/dxf_parser.h"

#include <algorithm>
#include <cmath>

#include "vector/dxf/dxf_reader.h"

namespace kova::dxf {

namespace {

// Lengths past the fourth are dropped, in lineTypeGroup.
constexpr int kMaxDashes = 4;
constexpr double kTextWidthPerHeight = 0.75;  // an average character's width

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The end point of an arc at `degrees`; the four axis directions exactly.
Point arcPoint(Point centre, double radius, double degrees) {
  // fmod keeps the sign, so -90 becomes 270 after the added turn, and 450 becomes 90. The exact
  // comparisons below matter because cos and sin of a rounded multiple of pi leave a small
  // residue, which would shift the axis points.
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) return {centre.x + radius, centre.y};
  if (a == 90) return {centre.x, centre.y + radius};
  if (a == 180) return {centre.x - radius, centre.y};
  if (a == 270) return {centre.x, centre.y - radius};
  double r = a * 3.14159265358979323846 / 180.0;
  return {centre.x + radius * std::cos(r), centre.y + radius * std::sin(r)};
}

// Where one entity's groups go, and the boxes and count of its list.
struct EntityList {
  // These refer into the Drawing or into the Block being read, so one set of entity functions
  // fills both. The target must stay in place while the list is in use.
  std::vector<Entity>& entities;
  Box& tight;
  Box& outer;
  // An insert adds the whole count of its block here, so this can far exceed entities.size().
  std::uint64_t& drawn;
};

// Recursive descent over one shared current group, g(), which each read replaces. A function that
// meets a group belonging to its caller pushes it back, and the next read delivers it again. Names
// are resolved as soon as they are read, so line types must precede the layers using them, and
// layers and blocks the entities using them.
class Parser {
 public:
  Parser(std::span<const std::uint8_t> data, Drawing& d) : reader_(data, symbols_), d_(d) {}

  ParseOutcome run() {
    ParseError e = parseAll();
    // A drawing with nothing to show is reported as EndOfInput, but only when parsing gave no
    // error of its own.
    if (e == ParseError::None && (d_.entities.empty() || d_.tight.empty()))
      e = ParseError::EndOfInput;
    // Binary input has no lines, and the reader's count stays at 1 there.
    return {e, reader_.current().line};
  }

 private:
  const Group& g() const { return reader_.current(); }
  // The token alone is not enough: a layer named LINE, read under code 8, carries the LINE token
  // too.
  bool isCode0(int token) const { return g().code == 0 && g().token == token; }

  // The next group, or the error that reading it gave.
  ParseError read() {
    switch (reader_.next()) {
      case ReadResult::Group: return ParseError::None;
      case ReadResult::End: return ParseError::EndOfInput;
      case ReadResult::Malformed: break;
    }
    return ParseError::MalformedLine;
  }
  ParseError skipToCode0() {
    // Malformed cannot come back here: the skip ignores other values, and the value of a code-0
    // group is a string.
    return reader_.skipToCode0() == ReadResult::Group ? ParseError::None : ParseError::EndOfInput;
  }
  // Skips entries up to and including the code-0 group carrying `token`.
  ParseError skipTo(int token) {
    // The current group is tested first, so a caller already standing on `token` reads nothing
    // more.
    while (!isCode0(token))
      if (ParseError e = skipToCode0(); e != ParseError::None) return e;
    return ParseError::None;
  }

  ParseError parseAll() {
    for (;;) {
      ReadResult r = reader_.next();
      if (r == ReadResult::End) return ParseError::None;
      if (r == ReadResult::Malformed) return ParseError::MalformedLine;
      if (isCode0(END_OF_FILE)) return ParseError::None;
      if (isCode0(SECTION)) {
        // When input runs out, a block or entity still held in a local variable is lost, while
        // everything already added to d_ stays. run() then decides whether that is enough.
        ParseError e = parseSection();
        // Input that simply runs out keeps everything read up to there.
        if (e == ParseError::EndOfInput) return ParseError::None;
        if (e != ParseError::None) return e;
      }
    }
  }

  ParseError parseSection() {
    if (ParseError e = read(); e != ParseError::None) return e;
    // The group after SECTION names the section; its token alone is tested, not its code.
    switch (g().token) {
      case HEADER: return parseHeader();
      case TABLES: return parseTables();
      case BLOCKS: return parseBlocks();
      case ENTITIES: return parseEntitiesSection();
      default: break;
    }
    // Another section: skipped up to the next one.
    for (;;) {
      if (reader_.skipToCode0() != ReadResult::Group) return ParseError::None;
      if (isCode0(SECTION) || isCode0(END_OF_FILE)) {
        // parseAll must see this SECTION or EOF itself; without the push-back the following
        // section would be missed.
        reader_.pushBack();
        return ParseError::None;
      }
    }
  }

  ParseError parseHeader() {
    for (;;) {
      if (ParseError e = read(); e != ParseError::None) return e;
      if (isCode0(ENDSEC)) return ParseError::None;
      if (g().kind == GroupKind::HeaderName && g().token == ANGDIR) break;
    }
    if (ParseError e = read(); e != ParseError::None) return e;
    // The value must have come under an integer code, 60 to 79; another kind ends the whole parse.
    if (g().kind != GroupKind::Integer) return ParseError::MalformedValue;
    d_.counterClockwise = g().integer == 0;
    return skipTo(ENDSEC);
  }

  ParseError parseTables() {
    for (;;) {
      if (ParseError e = read(); e != ParseError::None) return e;
      if (isCode0(ENDSEC)) return ParseError::None;
      if (isCode0(TABLE))
        if (ParseError e = parseTable(); e != ParseError::None) return e;
    }
  }

  ParseError parseTable() {
    int announced = 0;
    for (;;) {
      if (ParseError e = read(); e != ParseError::None) return e;
      // The table's own groups end at the first code-0 group, which is either ENDTAB or the start
      // of the first entry and so tells the kind of table.
      if (g().code == 0) break;
      if (g().code == 70 && g().kind == GroupKind::Integer) announced = g().integer;
    }
    if (isCode0(ENDTAB)) return ParseError::None;
    int kind = g().token;
    if (announced <= 0 || (kind != LTYPE && kind != LAYER)) return skipTo(ENDTAB);
    int started = 0;
    while (isCode0(kind)) {
      // The announced number is an upper limit: with 2 announced, a third entry is an error, while
      // a single one is accepted.
      if (started == announced) return ParseError::TableFull;
      ++started;
      if (kind == LTYPE)
        d_.lineTypes.emplace_back();
      else
        d_.layers.emplace_back();
      for (;;) {
        if (ParseError e = read(); e != ParseError::None) return e;
        // The code-0 group stays current, so the outer loop can test whether it starts another
        // entry of the same kind.
        if (g().code == 0) break;
        if (kind == LTYPE)
          lineTypeGroup(d_.lineTypes.back());
        else
          layerGroup(d_.layers.back());
      }
    }
    // An entry of another kind ends the loop as well; the rest of the table is then skipped.
    return skipTo(ENDTAB);
  }

  void lineTypeGroup(LineType& t) {
    switch (g().code) {
      case 2: t.name = g().symbol; break;
      case 40: t.patternLength = g().real; break;
      case 49:
        if (static_cast<int>(t.dashLengths.size()) < kMaxDashes) t.dashLengths.push_back(g().real);
        break;
      // Stored as the file gives it, independently of how many lengths dashLengths holds.
      case 73: t.dashes = g().integer; break;
      default: break;
    }
  }

  void layerGroup(Layer& l) {
    switch (g().code) {
      case 2: l.name = g().symbol; break;
      // Finds only line types read so far; a layer table standing before the line types gets
      // kLineTypeUnknown.
      case 6: l.lineType = findLineType(g().symbol); break;
      case 62: l.color = g().integer; break;
      default: break;
    }
  }

  int findLineType(int name) const {
    // Searching from the back makes the latest of several equal names win. An empty name has the
    // id -1, and the test for it keeps one empty name from matching another. The result is an
    // index, which stays valid as the vector grows.
    for (std::size_t i = d_.lineTypes.size(); i-- > 0;)
      if (name >= 0 && d_.lineTypes[i].name == name) return static_cast<int>(i);
    return kLineTypeUnknown;
  }
  int findLayer(int name) const {
    for (std::size_t i = d_.layers.size(); i-- > 0;)
      if (name >= 0 && d_.layers[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // Only blocks completed before: a block cannot reach itself.
  int findBlock(int name) const {
    // A block enters d_.blocks after its last entity, so an insert inside it finds an earlier
    // block of that name or none.
    for (std::size_t i = d_.blocks.size(); i-- > 0;)
      if (name >= 0 && d_.blocks[i].name == name) return static_cast<int>(i);
    return -1;
  }

  ParseError parseBlocks() {
    for (;;) {
      if (ParseError e = read(); e != ParseError::None) return e;
      if (isCode0(ENDSEC)) return ParseError::None;
      if (!isCode0(BLOCK)) continue;
      Block b;
      for (;;) {
        if (ParseError e = read(); e != ParseError::None) return e;
        if (g().code == 0) break;
        if (g().code == 2) b.name = g().symbol;
        if (g().code == 8) b.layer = findLayer(g().symbol);
        if (g().code == 10) b.base.x = g().real;
        if (g().code == 20) b.base.y = g().real;
      }
      if (isCode0(ENDBLK)) continue;
      // parseEntities reads its first group itself, so the one that ended the block's heading has
      // to come again.
      reader_.pushBack();
      EntityList list{b.entities, b.tight, b.outer, b.drawn};
      if (ParseError e = parseEntities(list); e != ParseError::None) return e;
      // Blocks without entities are not stored, so inserting one is the same as naming an unknown
      // block. `list` still refers to the members of `b` and must not be used after the move.
      if (!b.entities.empty()) d_.blocks.push_back(std::move(b));
    }
  }

  ParseError parseEntitiesSection() {
    EntityList list{d_.entities, d_.tight, d_.outer, d_.drawn};
    for (;;) {
      if (ParseError e = parseEntities(list); e != ParseError::None) return e;
      if (ParseError e = read(); e != ParseError::None) return e;
      if (isCode0(ENDSEC)) return ParseError::None;
      // Reached when parseEntities stopped at an ENDBLK, which has no meaning in this section:
      // reading simply goes on with the group after it.
      reader_.pushBack();
    }
  }

  // Entities up to ENDBLK (read) or ENDSEC (left for the caller).
  ParseError parseEntities(EntityList& list) {
    for (;;) {
      if (ParseError e = read(); e != ParseError::None) return e;
      // Counts the groups this loop reads; those consumed inside an entity's own function are not
      // included.
      ++d_.groups;
      if (g().code != 0) continue;
      ParseError e = ParseError::None;
      switch (g().token) {
        case ENDBLK: return ParseError::None;
        case ENDSEC: reader_.pushBack(); return ParseError::None;
        case POINT: e = parseSimple(list, Kind::Point); break;
        case LINE: e = parseSimple(list, Kind::Line); break;
        case CIRCLE: e = parseSimple(list, Kind::Circle); break;
        case ARC: e = parseSimple(list, Kind::Arc); break;
        // TRACE and 3DFACE share a token; their corners run apart.
        case TRACE:
          // Both names give the same token, so the interned id tells them apart.
          e = parseSimple(list, g().symbol == traceName_ ? Kind::Trace : Kind::Face);
          break;
        case SOLID: e = parseSimple(list, Kind::Solid); break;
        case POLYLINE: e = parsePolyline(list); break;
        case INSERT: e = parseInsert(list); break;
        case TEXT: e = parseText(list); break;
        default:
          // The next code-0 group may start a known entity, so it goes back for the loop to
          // examine.
          e = skipToCode0();
          if (e == ParseError::None) reader_.pushBack();
          break;
      }
      if (e != ParseError::None) return e;
    }
  }

  // The groups every entity shares; true when the group was one of them.
  bool commonGroup(Entity& e, bool takesLineType) {
    switch (g().code) {
      case 8: e.layer = findLayer(g().symbol); return true;
      case 62: e.color = g().integer; return true;
      case 6:
        // Points and texts pass false; their `take` has no use for code 6, so the entity keeps its
        // initial line type.
        if (!takesLineType) return false;
        e.lineType = g().token == BYBLOCK ? kLineTypeByBlock : findLineType(g().symbol);
        return true;
      default: return false;
    }
  }

  // Reads the entity's groups up to the next code-0 group, which is pushed
  // back; `take` gets every group the common ones leave.
  template <class Take>
  ParseError readGroups(Entity& e, bool takesLineType, Take&& take) {
    for (;;) {
      if (ParseError err = read(); err != ParseError::None) return err;
      if (g().code == 0) {
        // Leaves the start of the next entity for parseEntities.
        reader_.pushBack();
        return ParseError::None;
      }
      if (!commonGroup(e, takesLineType)) take();
    }
  }

  void add(EntityList& list, Entity&& e, const Box& outer, const Box& tight) {
    if (outer.empty() || tight.empty()) return;  // non-finite numbers end here
    list.outer.add(outer);
    list.tight.add(tight);
    list.entities.push_back(std::move(e));
  }

  ParseError parseSimple(EntityList& list, Kind kind) {
    Entity e;
    e.kind = kind;
    double v[8] = {};  // x and y of up to four corners
    bool fourthY = false;
    double radius = 0, start = 0, end = 0;
    ParseError err = readGroups(e, kind != Kind::Point, [&] {
      int c = g().code;
      // The last digit picks the corner: code 11 goes to v[2] and code 21 to v[3], the x and y of
      // the second corner. Coordinates that never come stay 0.
      if (c >= 10 && c <= 13) v[(c - 10) * 2] = g().real;
      if (c >= 20 && c <= 23) v[(c - 20) * 2 + 1] = g().real;
      if (c == 23) fourthY = true;
      if (c == 40) radius = g().real;
      if (c == 50) start = g().real;
      if (c == 51) end = g().real;
    });
    // Groups that end in an error, the end of the input too: dropped.
    if (err != ParseError::None) return err;
    Point p[4] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    Box box;
    Box tight;
    switch (kind) {
      case Kind::Point:
        e.points = {p[0]};
        box.add(p[0]);
        break;
      case Kind::Line:
        e.points = {p[0], p[1]};
        box.add(p[0]);
        box.add(p[1]);
        break;
      case Kind::Circle:
      case Kind::Arc: {
        // The radius and angles are not among the points tested further down, so they are checked
        // here. `err` is None at this stage: the entity is dropped and parsing goes on.
        if (!std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end)) return err;
        e.radius = radius;
        // The whole circle's box serves as the outer box of an arc too; only the tight box follows
        // the arc itself.
        box.add(Point{p[0].x - radius, p[0].y - radius});
        box.add(Point{p[0].x + radius, p[0].y + radius});
        if (kind == Kind::Circle) {
          e.points = {p[0]};
          break;
        }
        // After this swap the sweep runs upwards from a1 to a2 in either angle direction.
        double a1 = d_.counterClockwise ? start : end;
        double a2 = d_.counterClockwise ? end : start;
        e.points = {p[0], arcPoint(p[0], radius, a1), arcPoint(p[0], radius, a2)};
        tight.add(e.points[1]);
        tight.add(e.points[2]);
        // The circle's extreme points that lie on the arc, strictly between
        // its angles, widen its box; the second angle is raised by a turn
        // when below the first. An arc of a whole turn or more is the circle.
        if (a2 < a1) a2 += 360.0;
        if (a2 - a1 >= 360.0) {
          tight = box;
          break;
        }
        // The first multiple of 90 strictly above a1. From 270 to 90, a2 becomes 450 and first is
        // 4: 360 lies below 450 and adds the rightmost point, while 450 itself does not and ends
        // the loop. Equal angles add nothing. A sweep under a full turn holds at most four such
        // multiples, hence the limit on k.
        double first = std::floor(a1 / 90.0) + 1;
        for (int k = 0; k < 4 && (first + k) * 90.0 < a2; ++k)
          tight.add(arcPoint(p[0], radius, (first + k) * 90.0));
        break;
      }
      default:  // faces
        // Without group 23 the face is a triangle: its third corner is repeated so that faces have
        // four points, even if a group 13 came.
        if (!fourthY) p[3] = p[2];
        e.points = {p[0], p[1], p[2], p[3]};
        for (Point q : e.points) box.add(q);
        break;
    }
    for (Point q : e.points)
      if (!finite(q)) return err;  // dropped
    if (kind != Kind::Arc) tight = box;
    add(list, std::move(e), box, tight);
    ++list.drawn;
    return err;
  }

  ParseError parsePolyline(EntityList& list) {
    Entity e;
    e.kind = Kind::Polyline;
    bool inVertex = false;
    ParseError err = ParseError::None;
    for (;;) {
      if ((err = read()) != ParseError::None) return err;
      const Group& gr = g();
      if (gr.code == 0) {
        if (gr.token == VERTEX) {
          e.points.emplace_back();
          inVertex = true;
          continue;
        }
        // SEQEND ends the entity, also when the input ends inside its
        // groups: the entity loop then meets that end.
        if (gr.token != SEQEND || (err = skipToCode0()) == ParseError::None) reader_.pushBack();
        break;
      }
      // From the first VERTEX on, groups belong to vertices. Only their coordinates are taken, so
      // a vertex's layer, colour or flags cannot replace those of the polyline.
      if (inVertex) {
        if (gr.code == 10) e.points.back().x = gr.real;
        if (gr.code == 20) e.points.back().y = gr.real;
        continue;
      }
      // Kept from commonGroup, which would set kLineTypeByBlock; a polyline keeps its initial line
      // type instead.
      if (gr.code == 6 && gr.token == BYBLOCK) continue;
      // Only the lowest bit means closed: 9 closes the polyline, 8 does not.
      if (gr.code == 70) e.closed = (gr.integer & 1) != 0;
      commonGroup(e, true);
    }
    // Unlike a non-finite vertex, which drops just this polyline, having no vertex at all ends the
    // parse.
    if (e.points.empty()) return ParseError::PolylineWithoutVertices;
    Box box;
    for (Point q : e.points) {
      if (!finite(q)) return err;
      box.add(q);
    }
    add(list, std::move(e), box, box);
    ++list.drawn;
    // If the input ended inside SEQEND's groups, this is EndOfInput, returned after the polyline
    // has been added.
    return err;
  }

  ParseError parseInsert(EntityList& list) {
    Entity e;
    e.kind = Kind::Insert;
    double x = 0, y = 0, sx = 1, sy = 1, rotation = 0;
    ParseError err = readGroups(e, true, [&] {
      switch (g().code) {
        case 2: e.block = findBlock(g().symbol); break;
        case 10: x = g().real; break;
        case 20: y = g().real; break;
        case 41: sx = g().real; break;
        case 42: sy = g().real; break;
        case 50: rotation = g().real; break;
        default: break;
      }
    });
    // Groups that end in an error, the end of the input too: dropped.
    if (err != ParseError::None) return err;
    if (e.block < 0) return err;  // unknown or empty block: dropped
    const Block& b = d_.blocks[static_cast<std::size_t>(e.block)];
    // The base point is given in the block's own coordinates, so its offset belongs before
    // scaling, rotation and placement.
    e.transform = Transform::compose(Transform::translation(-b.base.x, -b.base.y),
                                     Transform::make(sx, sy, rotation, x, y));
    Box outer = e.transform.map(b.outer);
    Box tight = e.transform.map(b.tight);
    // One infinite or NaN term makes the sum non-finite, even where opposite infinities meet, so a
    // single test covers all four sides.
    if (!std::isfinite(outer.minX + outer.maxX + outer.minY + outer.maxY)) return err;
    // Counts multiply through nesting: ten lines in a block, inserted ten times by a second block
    // that is itself inserted ten times, make 1000. The limit thus bounds the drawing work that a
    // small file can ask for, and passing it ends the parse.
    list.drawn += b.drawn;
    if (list.drawn > kMaxDrawnEntities) return ParseError::TooManyInsertions;
    add(list, std::move(e), outer, tight);
    return err;
  }

  ParseError parseText(EntityList& list) {
    Entity e;
    e.kind = Kind::Text;
    double x = 0, y = 0, height = 1, widthFactor = 1, rotation = 0;
    ParseError err = readGroups(e, false, [&] {
      switch (g().code) {
        // Copied because the reader's view is valid only until the next read.
        case 1: e.text = std::string(g().text); break;
        case 10: x = g().real; break;
        case 20: y = g().real; break;
        case 40: height = g().real; break;
        case 41: widthFactor *= g().real; break;
        case 50: rotation = g().real; break;
        default: break;
      }
    });
    // Groups that end in an error, the end of the input too: dropped.
    if (err != ParseError::None) return err;
    if (e.text.empty()) return err;
    // The text occupies a box one unit high and one unit wide per character, which this transform
    // scales. Four characters of height 2 and width factor 1 are 4 * 0.75 * 2 = 6 wide and 2 high.
    e.transform =
        Transform::make(kTextWidthPerHeight * widthFactor * height, height, rotation, x, y);
    Box box;
    box.add(Point{0, 0});
    // size() counts bytes, so the width is an estimate.
    box.add(Point{static_cast<double>(e.text.size()), 1});
    box = e.transform.map(box);
    if (!std::isfinite(box.minX + box.maxX + box.minY + box.maxY)) return err;
    add(list, std::move(e), box, box);
    ++list.drawn;
    return err;
  }

  // Must stay declared ahead of traceName_, whose initialiser calls lookup on it; members are
  // constructed in declaration order.
  Symbols symbols_;
  GroupReader reader_;
  Drawing& d_;
  const int traceName_ = symbols_.lookup("TRACE");
};

}  // namespace

// EndOfInput has a text for both of its uses, since run() also returns it for a drawing without
// entities.
const char* ParseErrorText(ParseError e) {
  switch (e) {
    case ParseError::None: return "no error";
    case ParseError::EndOfInput: return "unexpected end of input or no entities";
    case ParseError::MalformedLine: return "malformed line";
    case ParseError::MalformedValue: return "malformed value";
    case ParseError::NoMemory: return "out of memory";
    case ParseError::TableFull: return "table holds more entries than announced";
    case ParseError::PolylineWithoutVertices: return "POLYLINE without vertices";
    case ParseError::TooManyInsertions: return "block insertions nest too deep or too often";
  }
  return "unknown error";
}

// Results are appended to `drawing`, which is not cleared first and keeps what was read before an
// error. The name ids stored in it come from this parser's own symbol table, which ends with the
// call, so they cannot be compared with ids from another parse.
ParseOutcome Parse(std::span<const std::uint8_t> data, Drawing& drawing) {
  return Parser(data, drawing).run();
}

}  // namespace kova::dxf
