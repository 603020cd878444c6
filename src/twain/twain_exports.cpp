// The TWAIN exports: the one-shot scans and source-manager queries, each on
// a scan object of its own, and the handle functions that keep one open.
#include "core/boundary.h"
#include "twain/caps.h"
#include "twain/scans.h"

using namespace kova;
using namespace kova::twain;

namespace {

// The scan exports answer with a Status, so the two fallback results passed to guarded are error
// codes. The handle functions pass 0 and 0 instead, because 0 is their failure answer.
short guardedScan(short showErrors, auto&& body) {
  return guarded<short>(KOVA_E_DIB_ALLOC, KOVA_E_DIB_INVALID, showErrors, body);
}

// Runs `body` on an open scan; 0 for a handle that is not open.
short OnScan(KOVA_TWAIN handle, auto&& body) {
  // guarded gets 0 for showErrors here, as no handle function takes such a parameter.
  return guarded<short>(0, 0, 0, [&]() -> short {
    TTwain* scan = FindScan(handle);
    // The body may return a bool, an int or a short; the cast brings them to one type, so true
    // arrives at the caller as 1 and false as 0.
    return scan != nullptr ? static_cast<short>(body(*scan)) : 0;
  });
}

// The test is for equality, not for "at least open": once the source has been enabled the state
// has moved on and this is false. TWAIN expects settings to be negotiated between opening and
// enabling.
bool InSourceOpen(const TTwain& scan) { return scan.job()->state == kSourceOpen; }

// Common road of the three pv_setcap functions, which differ in the item type and in how they
// widen the value to 32 bits. An anyState other than 0 skips the state test and leaves it to the
// source to accept or refuse the call.
short SetOneValue(KOVA_TWAIN handle, short capability, std::uint16_t itemType, std::uint32_t item,
                  int anyState) {
  return OnScan(handle, [&](TTwain& scan) {
    if (anyState == 0 && !InSourceOpen(scan)) return false;
    // Just kSet counts as success; the other results of SetCapability all become 0, so the caller
    // cannot tell them apart.
    return scan.SetCapability(static_cast<std::uint16_t>(capability), itemType, item) ==
           TTwain::CapResult::kSet;
  });
}

}  // namespace

extern "C" {

short KOVA_API aquireimage(HWND window, short targetBits, short dither, int, HBITMAP* bitmap,
                           HPALETTE* palette, int userData, KOVA_PROGRESS progress,
                           short showErrors) {
  return guardedScan(showErrors, [&] {
    // Both pointers are needed even if the caller has no palette, because *palette is read as
    // input for the scan and the pointer is passed on to CreateDdbFromDib afterwards.
    if (bitmap == nullptr || palette == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    *bitmap = nullptr;
    // Owns the scanned DIB until the function ends. The bitmap is made from it, so the block
    // itself never reaches the caller.
    GlobalMem dib;
    Status s =
        AcquireOne(window, targetBits, dither, *palette, userData, progress, showErrors, dib);
    // On a failed scan the caller finds *bitmap null, and this function has not written to
    // *palette.
    if (s != kOk) return s;
    // Declared after dib, so it is destroyed first: the block is unlocked before it is freed.
    GlobalLockGuard lock(dib.get());
    return CreateDdbFromDib(lock.get(), bitmap, palette);
  });
}

short KOVA_API aquiredibimage(HWND window, short targetBits, short dither, int, HGLOBAL* dib,
                              HPALETTE palette, int userData, KOVA_PROGRESS progress,
                              short showErrors) {
  return guardedScan(showErrors, [&] {
    // Unlike in aquireimage, the palette comes by value here, and null is not refused.
    if (dib == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    *dib = nullptr;
    GlobalMem image;
    Status s =
        AcquireOne(window, targetBits, dither, palette, userData, progress, showErrors, image);
    // Ownership passes to the caller only on success; otherwise the GlobalMem frees whatever it
    // holds.
    if (s == kOk) *dib = image.release();
    return s;
  });
}

short KOVA_API twain_nu_dib(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HGLOBAL* dib,
                            KOVA_TWAIN_DIB_CALLBACK dibCallback, KOVA_PROGRESS progress,
                            int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    // The pages need somewhere to go: a callback, a result pointer, or both. A call with neither
    // is refused before a scan starts.
    if (dibCallback == nullptr && dib == nullptr) return report(KOVA_E_DIB_INVALID, showErrors);
    // Cleared before the scan, so that a failure does not leave an old handle in the caller's
    // variable.
    if (dib != nullptr) *dib = nullptr;
    // The initializers are matched to the fields of ScanArgs by position. Several neighbours have
    // the same type, such as brightness and contrast, so a swap would compile without complaint.
    ScanArgs args{window, language,   country,    left,     top,        right,
                  bottom, resolution, targetBits, dither,   brightness, contrast,
                  pages,  pixelType,  flags,      progress, userData,   showErrors};
    GlobalMem image;
    Status s = ScanPages(args, nullptr, dibCallback, nullptr, image);
    // A scan can succeed and leave image empty; *dib then stays null while the result is still
    // kOk. A caller has to look at both.
    if (s == kOk && image) *dib = image.release();
    return s;
  });
}

short KOVA_API twain_nu_ddb(HWND window, short language, short country, float left, float top,
                            float right, float bottom, short resolution, short targetBits,
                            short dither, short brightness, short contrast, short pages,
                            short pixelType, unsigned char flags, HBITMAP* bitmap,
                            HPALETTE* palette, KOVA_TWAIN_DDB_CALLBACK ddbCallback,
                            KOVA_PROGRESS progress, int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    // Without a callback both result pointers are required, since a bitmap and its palette are
    // returned as a pair. With a callback either may be null.
    if (ddbCallback == nullptr && (bitmap == nullptr || palette == nullptr))
      return report(KOVA_E_DIB_INVALID, showErrors);
    // Read before the scan, as *palette is both input and output: the handle it holds on entry
    // goes to ScanPages, and CreateDdbFromDib gets the same pointer later.
    HPALETTE callerPalette = palette != nullptr ? *palette : nullptr;
    if (bitmap != nullptr) *bitmap = nullptr;
    ScanArgs args{window, language,   country,    left,     top,        right,
                  bottom, resolution, targetBits, dither,   brightness, contrast,
                  pages,  pixelType,  flags,      progress, userData,   showErrors};
    GlobalMem image;
    Status s = ScanPages(args, callerPalette, nullptr, ddbCallback, image);
    // An empty image with kOk is not an error; there is just no bitmap to build, and *bitmap keeps
    // the null set above.
    if (s != kOk || !image) return s;
    GlobalLockGuard lock(image.get());
    return CreateDdbFromDib(lock.get(), bitmap, palette);
  });
}

short KOVA_API twain_nu_file(int, HWND window, int, int, int, int, int, int, int, int, int, int,
                             int, int, int, int, int, int, int userData, short showErrors) {
  return guardedScan(showErrors, [&] {
    TTwain scan(window);
    scan.userValue = userData;
    scan.showErrors = showErrors;
    return static_cast<Status>(scan.GetResult());
  });
}

short KOVA_API selectsource(HWND window, short showErrors) {
  return guardedScan(showErrors, [&] { return SelectSource(window, showErrors); });
}

short KOVA_API getallsources(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                             short showErrors) {
  // Differs from getactivesource in one argument, the true that follows the callback; both share
  // ListSources and report through the same kind of callback.
  return guardedScan(showErrors,
                     [&] { return ListSources(window, userData, callback, true, showErrors); });
}

short KOVA_API getactivesource(HWND window, int userData, KOVA_TWAIN_SOURCE_CALLBACK callback,
                               short showErrors) {
  return guardedScan(showErrors,
                     [&] { return ListSources(window, userData, callback, false, showErrors); });
}

short KOVA_API twainavailable(HWND window, short) {
  return guarded<short>(0, 0, 0, [&]() -> short {
    TTwain scan(window);
    // The answer is kept in a variable because the manager is unloaded before the function
    // returns; the unload runs whether or not the load succeeded.
    bool loaded = scan.LoadSourceManager();
    if (!loaded) scan.availability = -1;
    scan.UnloadSourceManager();
    return loaded ? 1 : 0;
  });
}

short KOVA_API GetTwainCaps(const short* ids, int count, int userData,
                            KOVA_TWAIN_CAPS_CALLBACK callback) {
  // The null stands where pv_getcaps_twain passes the job of its open handle: this call has no
  // open scan to offer.
  return guarded<short>(0, 0, 0,
                        [&] { return EnumTwainCaps(ids, count, userData, nullptr, callback); });
}

KOVA_TWAIN KOVA_API pv_open_twain(HWND window) {
  // The handle returned is what the pv_ functions look up with FindScan; it stays in use until
  // pv_close_twain.
  return guardedHandle([&] { return OpenScanHandle(window); });
}

short KOVA_API pv_close_twain(KOVA_TWAIN handle) {
  // Goes by the handle rather than through OnScan, which would hold a reference to the scan object
  // while it is being closed.
  return guarded<short>(0, 0, 0, [&]() -> short { return CloseScanHandle(handle) ? 1 : 0; });
}

short KOVA_API pv_getstatus_twain(KOVA_TWAIN handle) {
  return OnScan(handle, [](TTwain& scan) { return scan.job()->state; });
}

short KOVA_API pv_setscanArea_twain(KOVA_TWAIN handle, float left, float top, float right,
                                    float bottom) {
  return OnScan(handle,
                [&](TTwain& scan) { return scan.SetImageLayout(left, top, right, bottom); });
}

short KOVA_API pv_setpages_twain(KOVA_TWAIN handle, int pages) {
  return OnScan(handle, [&](TTwain& scan) {
    // Tested before the fields are written, so a call in the wrong state leaves the page count as
    // it was.
    if (!InSourceOpen(scan)) return false;
    // SetTransferCount takes no argument, so the count has to be stored first. The job's copy is
    // 16 bits wide: -1, TWAIN's "as many as there are", becomes 65535 there, while scan.pages
    // keeps -1.
    scan.job()->pages = static_cast<std::uint16_t>(pages);
    scan.pages = pages;
    return scan.SetTransferCount();
  });
}

short KOVA_API pv_setpixeltype_twain(KOVA_TWAIN handle, short pixelType) {
  return OnScan(handle, [&](TTwain& scan) {
    return scan.SetPixelType(static_cast<std::uint16_t>(pixelType));
  });
}

short KOVA_API pv_setcap_bool_twain(KOVA_TWAIN handle, short capability, int value, int anyState) {
  // Any value other than 0 is sent as 1, so a caller's -1 for true arrives as a proper TWAIN
  // boolean.
  return SetOneValue(handle, capability, TWTY_BOOL, value != 0 ? 1 : 0, anyState);
}

short KOVA_API pv_setcap_uint16_twain(KOVA_TWAIN handle, short capability, unsigned short value,
                                      int anyState) {
  return SetOneValue(handle, capability, TWTY_UINT16, value, anyState);
}

short KOVA_API pv_setcap_fix32_as_long_twain(KOVA_TWAIN handle, short capability, int value,
                                             int anyState) {
  // The value is taken as the bits of a TW_FIX32, not as a whole number: Whole is the low half and
  // Frac the high half. 300.5 is Whole 300 (0x012C) and Frac 0x8000, so the caller passes
  // 0x8000012C.
  return SetOneValue(handle, capability, TWTY_FIX32, static_cast<std::uint32_t>(value), anyState);
}

short KOVA_API pv_enablesource_twain(KOVA_TWAIN handle, short showUI) {
  return OnScan(
      handle, [&](TTwain& scan) { return scan.EnableSource(static_cast<std::uint16_t>(showUI)); });
}

short KOVA_API pv_disablesource_twain(KOVA_TWAIN handle) {
  return OnScan(handle, [](TTwain& scan) { return scan.DisableSource(); });
}

short KOVA_API pv_scan_twain(KOVA_TWAIN handle, int userData, KOVA_PROGRESS progress,
                             KOVA_TWAIN_DIB_CALLBACK dibCallback) {
  return OnScan(handle, [&](TTwain& scan) {
    // Scan is not given userData, so the value has to be on the object before the call.
    scan.userValue = userData;
    scan.Scan(progress, dibCallback);
    // Says that the handle was open and Scan came back, not that a page arrived; what Scan returns
    // is not looked at.
    return 1;
  });
}

short KOVA_API pv_register_application_twain(KOVA_TWAIN handle, short language, short country,
                                             const char* info, const char* manufacturer,
                                             const char* productFamily, const char* productName) {
  return OnScan(handle, [&](TTwain& scan) {
    // All four texts are checked before the first write, so a null one leaves the identity
    // unchanged rather than half filled.
    if (info == nullptr || manufacturer == nullptr || productFamily == nullptr ||
        productName == nullptr)
      return 0;
    // Changes the identity in memory and makes no call to the manager. MajorNum and MinorNum, the
    // application's own version, are left alone.
    TW_IDENTITY& app = scan.job()->application;
    app.Version.Language = static_cast<std::uint16_t>(language);
    app.Version.Country = static_cast<std::uint16_t>(country);
    // The four targets are TW_STR32 fields, with room for 33 characters and the closing zero.
    CopyText(app.Version.Info, info);
    CopyText(app.Manufacturer, manufacturer);
    CopyText(app.ProductFamily, productFamily);
    CopyText(app.ProductName, productName);
    return 1;
  });
}

short KOVA_API pv_ScanLowSetTwainVersion(KOVA_TWAIN handle, short major, short minor) {
  return OnScan(handle, [&](TTwain& scan) {
    // This is the protocol version the application claims to speak, for example 1 and 9 for TWAIN
    // 1.9, and not the application's own version in Version.
    scan.job()->application.ProtocolMajor = static_cast<std::uint16_t>(major);
    scan.job()->application.ProtocolMinor = static_cast<std::uint16_t>(minor);
    return 1;
  });
}

HMODULE KOVA_API pv_getdllhandle_twain(KOVA_TWAIN handle) {
  return guardedHandle([&]() -> HMODULE {
    TTwain* scan = FindScan(handle);
    // The job's own module handle, passed out without a further load count. A caller that frees it
    // takes the library away from the open scan.
    return scan != nullptr ? scan->job()->manager : nullptr;
  });
}

short KOVA_API pv_triplet_twain(KOVA_TWAIN handle, int group, short dat, short msg, void* data) {
  return OnScan(handle, [&](TTwain& scan) {
    // The codes arrive as signed shorts and are passed on by their bits, so a custom code above
    // 0x7FFF works: -32767 becomes 0x8001. The data pointer must fit the structure that dat calls
    // for, in TWAIN's 2-byte packing.
    return JobCallSource(*scan.job(), static_cast<std::uint32_t>(group),
                         static_cast<std::uint16_t>(dat), static_cast<std::uint16_t>(msg), data);
  });
}

short KOVA_API pv_twain_mgr(KOVA_TWAIN handle, int group, short dat, short msg, void* data) {
  return OnScan(handle, [&](TTwain& scan) {
    // Same conversion as in pv_triplet_twain, but the operation is addressed to the source manager
    // instead of the source.
    return JobCallManager(*scan.job(), static_cast<std::uint32_t>(group),
                          static_cast<std::uint16_t>(dat), static_cast<std::uint16_t>(msg), data);
  });
}

short KOVA_API pv_getcaps_twain(KOVA_TWAIN handle, const short* ids, int count, int userData,
                                KOVA_TWAIN_CAPS_CALLBACK callback) {
  return OnScan(handle, [&](TTwain& scan) -> short {
    // A handle in another state gives 0 and the callback is not called.
    if (!InSourceOpen(scan)) return 0;
    // Done once asked, whatever the source answered; without a callback
    // there is nothing to tell.
    if (callback != nullptr) EnumTwainCaps(ids, count, userData, scan.job(), callback);
    return 1;
  });
}

}  // extern "C"
