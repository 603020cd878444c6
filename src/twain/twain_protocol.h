// The few TWAIN 1.x structures and codes that the scanner connection speaks
// with the source manager. TWAIN lays its structures out packed to 2 bytes;
// the sizes are pinned so that a change of compiler or flags cannot move a
// field the manager reads.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kova::twain {

#pragma pack(push, 2)

// Fixed-size text fields: up to 33, 65, 129 and 255 characters and a zero.
using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

// A fixed-point number worth Whole + Frac / 65536. Frac is unsigned and always adds, so -0.5 is
// Whole -1 with Frac 32768.
struct TW_FIX32 {
  std::int16_t Whole;
  std::uint16_t Frac;
};

struct TW_VERSION {
  std::uint16_t MajorNum;
  std::uint16_t MinorNum;
  std::uint16_t Language;
  std::uint16_t Country;
  TW_STR32 Info;
};

// The packing matters here: SupportedGroups starts at offset 50, where natural alignment would
// move it to 52 and shift the three names behind it.
struct TW_IDENTITY {
  // Assigned by the source manager, which tells its partners apart by it; the application does not
  // choose a value.
  std::uint32_t Id;
  TW_VERSION Version;
  std::uint16_t ProtocolMajor;
  std::uint16_t ProtocolMinor;
  std::uint32_t SupportedGroups;
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
};

struct TW_USERINTERFACE {
  std::uint16_t ShowUI;
  std::uint16_t ModalUI;
  HANDLE hParent;
};

// After MSG_ENDXFER, Count tells how many images still wait: 0 ends the session's transfers, and
// 0xFFFF means more are coming but the source does not know how many.
struct TW_PENDINGXFERS {
  std::uint16_t Count;
  std::uint32_t Reserved;
};

struct TW_FRAME {
  TW_FIX32 Left;
  TW_FIX32 Top;
  TW_FIX32 Right;
  TW_FIX32 Bottom;
};

struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  std::uint32_t DocumentNumber;
  std::uint32_t PageNumber;
  std::uint32_t FrameNumber;
};

struct TW_EVENT {
  // Points to the Windows MSG taken from the message loop; the source looks at it to find its own
  // messages.
  void* pEvent;
  // Filled in by the source, for example with MSG_XFERREADY when an image is waiting or
  // MSG_CLOSEDSREQ when the user closes its window.
  std::uint16_t TWMessage;
};

struct TW_STATUS {
  std::uint16_t ConditionCode;
  std::uint16_t Reserved;
};

struct TW_CAPABILITY {
  std::uint16_t Cap;
  // One of the TWON_ values; it decides which of the container structures below the memory behind
  // hContainer must be read as.
  std::uint16_t ConType;
  HANDLE hContainer;
};

// The containers a capability travels in; items follow the fixed part.
struct TW_ONEVALUE {
  std::uint16_t ItemType;
  // A 32-bit slot whatever the type; ItemType tells how to read it. Frames and strings are larger
  // than the slot and run on past the end of this structure.
  std::uint32_t Item;
};

// The five values are raw 32-bit slots as in TW_ONEVALUE, so for TWTY_FIX32 they must be read as
// fixed-point numbers before stepping from MinValue to MaxValue.
struct TW_RANGE {
  std::uint16_t ItemType;
  std::uint32_t MinValue;
  std::uint32_t MaxValue;
  std::uint32_t StepSize;
  std::uint32_t DefaultValue;
  std::uint32_t CurrentValue;
};

struct TW_ARRAY {
  std::uint16_t ItemType;
  // The items follow directly at offset 6, packed at the size of their type: with TWTY_UINT16,
  // item 2 is at 6 + 2 * 2 = 10.
  std::uint32_t NumItems;
};

struct TW_ENUMERATION {
  std::uint16_t ItemType;
  std::uint32_t NumItems;
  // Both indices count from 0 and refer to places in the item list, which begins at offset 14;
  // they are not the values themselves.
  std::uint32_t CurrentIndex;
  std::uint32_t DefaultIndex;
};

#pragma pack(pop)

static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_VERSION) == 42);
// 4 + 42 + 2 + 2 + 4 + 3 * 34 = 156, with no padding.
static_assert(sizeof(TW_IDENTITY) == 156);
// Two 16-bit fields and a 4-byte handle. The sum holds only where handles are 32 bits wide, so
// this header compiles for 32-bit targets alone; the checks on TW_EVENT and TW_CAPABILITY depend
// on the same width.
static_assert(sizeof(TW_USERINTERFACE) == 8);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_EVENT) == 6);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_CAPABILITY) == 8);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_ARRAY) == 6);
static_assert(sizeof(TW_ENUMERATION) == 14);

// The source manager's one entry, exported by ordinal 1.
using DSMENTRYPROC = std::uint16_t(WINAPI*)(TW_IDENTITY* origin, TW_IDENTITY* destination,
                                            std::uint32_t group, std::uint16_t dat,
                                            std::uint16_t msg, void* data);

// Data groups.
constexpr std::uint32_t DG_CONTROL = 0x0001;
constexpr std::uint32_t DG_IMAGE = 0x0002;

// Data argument types.
constexpr std::uint16_t DAT_CAPABILITY = 0x0001;
constexpr std::uint16_t DAT_EVENT = 0x0002;
constexpr std::uint16_t DAT_IDENTITY = 0x0003;
constexpr std::uint16_t DAT_PARENT = 0x0004;
constexpr std::uint16_t DAT_PENDINGXFERS = 0x0005;
constexpr std::uint16_t DAT_STATUS = 0x0008;
constexpr std::uint16_t DAT_USERINTERFACE = 0x0009;
constexpr std::uint16_t DAT_IMAGELAYOUT = 0x0102;
constexpr std::uint16_t DAT_IMAGENATIVEXFER = 0x0104;

// Messages.
constexpr std::uint16_t MSG_GET = 0x0001;
constexpr std::uint16_t MSG_GETDEFAULT = 0x0003;
constexpr std::uint16_t MSG_GETFIRST = 0x0004;
constexpr std::uint16_t MSG_GETNEXT = 0x0005;
constexpr std::uint16_t MSG_SET = 0x0006;
constexpr std::uint16_t MSG_RESET = 0x0007;
constexpr std::uint16_t MSG_XFERREADY = 0x0101;
constexpr std::uint16_t MSG_CLOSEDSREQ = 0x0102;
constexpr std::uint16_t MSG_OPENDSM = 0x0301;
constexpr std::uint16_t MSG_CLOSEDSM = 0x0302;
constexpr std::uint16_t MSG_OPENDS = 0x0401;
constexpr std::uint16_t MSG_CLOSEDS = 0x0402;
constexpr std::uint16_t MSG_USERSELECT = 0x0403;
constexpr std::uint16_t MSG_DISABLEDS = 0x0501;
constexpr std::uint16_t MSG_ENABLEDS = 0x0502;
constexpr std::uint16_t MSG_PROCESSEVENT = 0x0601;
constexpr std::uint16_t MSG_ENDXFER = 0x0701;

// Return codes.
constexpr std::uint16_t TWRC_SUCCESS = 0;
// Carries no reason by itself; that is fetched with DAT_STATUS, which fills the ConditionCode of a
// TW_STATUS.
constexpr std::uint16_t TWRC_FAILURE = 1;
constexpr std::uint16_t TWRC_CHECKSTATUS = 2;  // done, but not quite as asked
constexpr std::uint16_t TWRC_CANCEL = 3;
// Answer to MSG_PROCESSEVENT: the message belonged to the source, so the application must not
// dispatch it as well.
constexpr std::uint16_t TWRC_DSEVENT = 4;
// A finished native transfer answers with this and not with TWRC_SUCCESS, so a test for 0 would
// miss it.
constexpr std::uint16_t TWRC_XFERDONE = 6;

// Condition codes.
constexpr std::uint16_t TWCC_BUMMER = 1;
constexpr std::uint16_t TWCC_SEQERROR = 11;

// Container types.
constexpr std::uint16_t TWON_ARRAY = 3;
constexpr std::uint16_t TWON_ENUMERATION = 4;
constexpr std::uint16_t TWON_ONEVALUE = 5;
constexpr std::uint16_t TWON_RANGE = 6;
// Put into ConType on a query to leave the choice of container to the source.
constexpr std::uint16_t TWON_DONTCARE = 0xFFFF;

// Item types.
constexpr std::uint16_t TWTY_INT8 = 0;
constexpr std::uint16_t TWTY_INT16 = 1;
constexpr std::uint16_t TWTY_INT32 = 2;
constexpr std::uint16_t TWTY_UINT8 = 3;
constexpr std::uint16_t TWTY_UINT16 = 4;
constexpr std::uint16_t TWTY_UINT32 = 5;
constexpr std::uint16_t TWTY_BOOL = 6;
constexpr std::uint16_t TWTY_FIX32 = 7;
constexpr std::uint16_t TWTY_FRAME = 8;
constexpr std::uint16_t TWTY_STR32 = 9;
constexpr std::uint16_t TWTY_STR64 = 10;
constexpr std::uint16_t TWTY_STR128 = 11;
constexpr std::uint16_t TWTY_STR255 = 12;

// Capabilities.
constexpr std::uint16_t CAP_XFERCOUNT = 0x0001;
constexpr std::uint16_t ICAP_PIXELTYPE = 0x0101;
constexpr std::uint16_t ICAP_XFERMECH = 0x0103;
constexpr std::uint16_t CAP_FEEDERENABLED = 0x1002;
constexpr std::uint16_t CAP_AUTOFEED = 0x1007;
constexpr std::uint16_t CAP_DUPLEXENABLED = 0x1013;
constexpr std::uint16_t ICAP_BRIGHTNESS = 0x1101;
constexpr std::uint16_t ICAP_CONTRAST = 0x1103;
constexpr std::uint16_t ICAP_XRESOLUTION = 0x1118;
constexpr std::uint16_t ICAP_YRESOLUTION = 0x1119;
constexpr std::uint16_t ICAP_BITDEPTH = 0x112B;

// Pixel types and the native transfer mechanism.
constexpr std::uint16_t TWPT_BW = 0;
constexpr std::uint16_t TWPT_GRAY = 1;
constexpr std::uint16_t TWPT_RGB = 2;
constexpr std::uint16_t TWPT_PALETTE = 3;
// With this mechanism the source hands over a whole image as a DIB in global memory.
constexpr std::uint16_t TWSX_NATIVE = 0;

// Supported groups of the application: control and image.
constexpr std::uint32_t DG_CONTROL_AND_IMAGE = DG_CONTROL | DG_IMAGE;

}  // namespace kova::twain
