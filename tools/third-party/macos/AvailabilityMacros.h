/* For the macOS build of the scan's libraries (tools/build-libraries.sh):
   zig's macOS headers have no CommonCrypto, which libarchive takes zip's AES
   and HMAC from when the SDK is macOS 10.6 or later. Read as 10.5 here, it
   builds its own stubs of them instead: the scan decrypts nothing, and an
   encrypted entry is an image it cannot read either way. */
#include_next <AvailabilityMacros.h>
#undef MAC_OS_X_VERSION_MAX_ALLOWED
#define MAC_OS_X_VERSION_MAX_ALLOWED 1050
