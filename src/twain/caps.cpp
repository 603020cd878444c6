// Capability containers and the capability query. A container comes from
// the source: it is read by the type the source set, never beyond its block,
// its item count and texts are bounded by that block, and it is freed.
#include "twain/caps.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "core/handles.h"

namespace kova::twain {

namespace {

// The size the TWAIN standard gives an item of each type; 0 for unknown.
std::size_t ItemBytes(std::uint16_t type) {
  switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return sizeof(TW_FRAME);
    case TWTY_STR32: return sizeof(TW_STR32);
    case TWTY_STR64: return sizeof(TW_STR64);
    case TWTY_STR128: return sizeof(TW_STR128);
    case TWTY_STR255: return sizeof(TW_STR255);
    default: return 0;
  }
}

bool IsText(std::uint16_t type) { return type >= TWTY_STR32 && type <= TWTY_STR255; }
bool IsInteger(std::uint16_t type) { return type <= TWTY_BOOL; }

template <class T>
T Read(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

double Fix32ToDouble(std::uint32_t bits) {
  auto whole = static_cast<std::int16_t>(bits & 0xFFFF);
  return whole + static_cast<double>(bits >> 16) / 65536.0;
}

// An integer item, sign- or zero-extended by its type.
std::int32_t IntegerItem(std::uint16_t type, const std::uint8_t* p) {
  switch (type) {
    case TWTY_INT8: return Read<std::int8_t>(p);
    case TWTY_UINT8: return Read<std::uint8_t>(p);
    case TWTY_INT16: return Read<std::int16_t>(p);
    case TWTY_UINT16:
    case TWTY_BOOL: return Read<std::uint16_t>(p);
    default: return Read<std::int32_t>(p);
  }
}

// The bytes of a locked container; empty when it cannot be locked.
class Container {
 public:
  explicit Container(HANDLE h) : lock_(h) {}
  std::span<const std::uint8_t> bytes() const {
    if (!lock_) return {};
    return {static_cast<const std::uint8_t*>(lock_.get()), lock_.size()};
  }

 private:
  GlobalLockGuard lock_;
};

// Where the items of a container start, how many there are and of what type.
struct Items {
  std::uint16_t type = 0;
  std::span<const std::uint8_t> data;
  std::size_t count = 0;
  std::size_t current = 0;  // the current item of an enumeration
};

// The items of a one-value, array or enumeration container, bounded by the
// block; none for other containers or item types of unknown size.
std::optional<Items> ItemsOf(std::span<const std::uint8_t> block, std::uint16_t containerType) {
  Items items;
  std::size_t header = 0;
  std::uint32_t declared = 1;
  switch (containerType) {
    case TWON_ONEVALUE: header = offsetof(TW_ONEVALUE, Item); break;
    case TWON_ARRAY: header = sizeof(TW_ARRAY); break;
    case TWON_ENUMERATION: header = sizeof(TW_ENUMERATION); break;
    default: return std::nullopt;
  }
  if (block.size() < header || block.size() < sizeof(std::uint16_t)) return std::nullopt;
  items.type = Read<std::uint16_t>(block.data());
  std::size_t size = ItemBytes(items.type);
  if (size == 0) return std::nullopt;
  if (containerType == TWON_ARRAY) {
    declared = Read<TW_ARRAY>(block.data()).NumItems;
  } else if (containerType == TWON_ENUMERATION) {
    auto e = Read<TW_ENUMERATION>(block.data());
    declared = e.NumItems;
    items.current = e.CurrentIndex;
  }
  items.data = block.subspan(header);
  // A one-value container keeps a short item in a 32-bit field: whatever
  // the type, the item may use only what the block holds.
  items.count = std::min<std::size_t>(declared, items.data.size() / size);
  return items;
}

// What one callback receives besides the capability and the user value.
struct Value {
  std::string text;
  bool hasText = false;
  std::int16_t small = 0;
  std::int32_t integer = 0;
  double fix = 0.0;
  std::int32_t range[5] = {};
};

// One item's value in the slot its type uses; false for types not reported.
bool ItemValue(std::uint16_t type, const std::uint8_t* p, Value& v) {
  if (IsText(type)) {
    std::size_t size = ItemBytes(type);
    v.text.assign(reinterpret_cast<const char*>(p),
                  strnlen(reinterpret_cast<const char*>(p), size));
    v.hasText = true;
    return true;
  }
  switch (type) {
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_UINT8:
    case TWTY_UINT16:
    case TWTY_BOOL: v.small = static_cast<std::int16_t>(IntegerItem(type, p)); return true;
    case TWTY_INT32:
    case TWTY_UINT32: v.integer = IntegerItem(type, p); return true;
    case TWTY_FIX32: v.fix = Fix32ToDouble(Read<std::uint32_t>(p)); return true;
    default: return false;
  }
}

void Call(KOVA_TWAIN_CAPS_CALLBACK callback, const Value& v, std::uint16_t containerType,
          std::uint16_t itemType, std::uint16_t capability, int userData) {
  callback(v.hasText ? v.text.c_str() : nullptr, v.small, v.integer, v.fix, containerType, itemType,
           v.range[0], v.range[1], v.range[2], v.range[3], v.range[4],
           static_cast<short>(capability), userData);
}

void ReportRange(std::span<const std::uint8_t> block, std::uint16_t capability, int userData,
                 KOVA_TWAIN_CAPS_CALLBACK callback) {
  if (block.size() < sizeof(TW_RANGE)) return;
  auto r = Read<TW_RANGE>(block.data());
  std::uint32_t raw[5] = {r.MinValue, r.MaxValue, r.StepSize, r.DefaultValue, r.CurrentValue};
  Value v;
  std::uint16_t reportedType;
  if (IsInteger(r.ItemType)) {
    reportedType = TWTY_INT32;
    for (int i = 0; i < 5; ++i) v.range[i] = static_cast<std::int32_t>(raw[i]);
  } else if (r.ItemType == TWTY_FIX32) {
    reportedType = TWTY_FIX32;
    for (int i = 0; i < 5; ++i) v.range[i] = static_cast<std::int32_t>(Fix32ToDouble(raw[i]));
  } else {
    return;
  }
  Call(callback, v, TWON_RANGE, reportedType, capability, userData);
}

void ReportContainer(HANDLE container, std::uint16_t containerType, std::uint16_t capability,
                     int userData, KOVA_TWAIN_CAPS_CALLBACK callback) {
  Container c(container);
  auto block = c.bytes();
  if (containerType == TWON_RANGE) return ReportRange(block, capability, userData, callback);
  std::optional<Items> items = ItemsOf(block, containerType);
  if (!items) return;
  std::size_t size = ItemBytes(items->type);
  for (std::size_t i = 0; i < items->count; ++i) {
    Value v;
    if (!ItemValue(items->type, items->data.data() + i * size, v)) return;
    Call(callback, v, containerType, items->type, capability, userData);
  }
}

void FillQueryJob(TwainJob& job) {
  constexpr std::uint16_t kVersionMajor = 5;
  job.magic = kJobMagic;
  TW_IDENTITY& app = job.application;
  app.Version = {kVersionMajor, 0, 13, 1, "V 5.0"};
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 8;
  app.SupportedGroups = DG_CONTROL_AND_IMAGE;
  CopyText(app.Manufacturer, "Vantrelle Development");
  CopyText(app.ProductFamily, "Veltrane");
  CopyText(app.ProductName, "Pictavon");
  job.state = kPreSession;
  job.pages = 1;
  job.window = GetActiveWindow();
}

}  // namespace

std::optional<int> CurrentWholeValue(HANDLE container, std::uint16_t containerType) {
  Container c(container);
  auto block = c.bytes();
  auto whole = [](std::uint16_t type, const std::uint8_t* p) -> std::optional<int> {
    if (type == TWTY_FIX32) return Read<std::int16_t>(p);
    if (IsInteger(type)) return IntegerItem(type, p);
    return std::nullopt;
  };
  if (containerType == TWON_RANGE) {
    if (block.size() < sizeof(TW_RANGE)) return std::nullopt;
    auto r = Read<TW_RANGE>(block.data());
    return whole(r.ItemType, block.data() + offsetof(TW_RANGE, CurrentValue));
  }
  std::optional<Items> items = ItemsOf(block, containerType);
  if (!items) return std::nullopt;
  std::size_t index = containerType == TWON_ENUMERATION ? items->current : 0;
  if (index >= items->count) return std::nullopt;
  return whole(items->type, items->data.data() + index * ItemBytes(items->type));
}

short EnumTwainCaps(const short* ids, int count, int userData, TwainJob* job,
                    KOVA_TWAIN_CAPS_CALLBACK callback) {
  if (callback == nullptr) return 0;
  if (ids == nullptr && count > 0) return 0;
  GlobalMem ownBlock;
  std::optional<GlobalLockGuard> ownLock;
  bool own = job == nullptr;
  if (own) {
    ownBlock = GlobalMem::alloc(sizeof(TwainJob));
    ownLock.emplace(ownBlock.get());
    if (!*ownLock) return 1;
    job = static_cast<TwainJob*>(ownLock->get());
    FillQueryJob(*job);
    // A failure here leaves the source closed; every query below then
    // finds nothing to report.
    JobLoadSourceManager(*job);
    JobOpenSourceManager(*job);
    JobOpenSource(*job);
  }
  if (job->state >= kSourceOpen) {
    for (int i = 0; i < count; ++i) {
      auto capability = static_cast<std::uint16_t>(ids[i]);
      TW_CAPABILITY cap{capability, TWON_DONTCARE, nullptr};
      if (!JobCallSource(*job, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap)) continue;
      GlobalMem container(cap.hContainer);
      ReportContainer(container.get(), cap.ConType, capability, userData, callback);
    }
  }
  if (own) {
    // A source that refuses its close is taken as closed: the manager's
    // close then ends it, and the manager can still be unloaded.
    if (!JobCloseSource(*job)) Announce(*job, kManagerOpen);
    JobCloseSourceManager(*job, /*closeSourceFirst=*/false);
    JobUnloadSourceManager(*job);
  }
  return 1;
}

}  // namespace kova::twain
