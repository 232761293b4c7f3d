#include "platform/data_protection.h"

#include <cstring>
#include <mutex>

#include <windows.h>
#include <wincrypt.h>

namespace velmina {

namespace {

// CryptProtectData and CryptUnprotectData of crypt32.dll, bound by name at
// their first use so that the library is loaded only when a secret is.
using ProtectFn = BOOL(WINAPI *)(DATA_BLOB *, LPCWSTR, DATA_BLOB *, PVOID, CRYPTPROTECT_PROMPTSTRUCT *, DWORD,
                                 DATA_BLOB *);
using UnprotectFn = BOOL(WINAPI *)(DATA_BLOB *, LPWSTR *, DATA_BLOB *, PVOID, CRYPTPROTECT_PROMPTSTRUCT *, DWORD,
                                   DATA_BLOB *);

struct Dpapi {
    ProtectFn protect = nullptr;
    UnprotectFn unprotect = nullptr;
};

// GetProcAddress answers a generic function pointer; going through void(*)()
// tells the compiler the cast to the real signature is meant.
template <typename Fn>
Fn bindByName(HMODULE module, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const Dpapi &dpapi()
{
    static Dpapi functions;
    static std::once_flag once;
    std::call_once(once, [] {
        if (HMODULE crypt32 = ::LoadLibraryW(L"crypt32.dll")) {
            functions.protect = bindByName<ProtectFn>(crypt32, "CryptProtectData");
            functions.unprotect = bindByName<UnprotectFn>(crypt32, "CryptUnprotectData");
        }
    });
    return functions;
}

// One DPAPI call: the input is copied into native memory (at least one byte
// even when empty), which is wiped and released when the call ends; the
// output buffer that the system allocates is copied out and then released
// with LocalFree, also when the copy fails.
std::optional<QByteArray> runDpapi(bool protect, const QByteArray &input)
{
    const Dpapi &functions = dpapi();
    if (protect ? !functions.protect : !functions.unprotect)
        return std::nullopt;
    const DWORD size = static_cast<DWORD>(input.size());
    if (static_cast<qsizetype>(size) != input.size())
        return std::nullopt;
    BYTE *native = static_cast<BYTE *>(::LocalAlloc(LMEM_FIXED, size == 0 ? 1 : size));
    if (!native)
        return std::nullopt;
    if (size)
        std::memcpy(native, input.constData(), size);
    DATA_BLOB in{size, native};
    DATA_BLOB out{0, nullptr};
    constexpr DWORD flags = CRYPTPROTECT_UI_FORBIDDEN;
    const BOOL ok = protect ? functions.protect(&in, nullptr, nullptr, nullptr, nullptr, flags, &out)
                            : functions.unprotect(&in, nullptr, nullptr, nullptr, nullptr, flags, &out);
    ::SecureZeroMemory(native, size == 0 ? 1 : size);
    ::LocalFree(native);

    std::optional<QByteArray> result;
    if (ok && out.pbData) {
        try {
            result = QByteArray(reinterpret_cast<const char *>(out.pbData), static_cast<qsizetype>(out.cbData));
        } catch (...) {
            result.reset();
        }
    }
    if (out.pbData) {
        ::SecureZeroMemory(out.pbData, out.cbData);
        ::LocalFree(out.pbData);
    }
    return result;
}

class DpapiDataProtection final : public DataProtection {
public:
    std::optional<QByteArray> protect(const QByteArray &plain) override { return runDpapi(true, plain); }
    std::optional<QByteArray> unprotect(const QByteArray &blob) override { return runDpapi(false, blob); }
};

} // namespace

std::unique_ptr<DataProtection> createDataProtection(const AppPaths &)
{
    return std::make_unique<DpapiDataProtection>();
}

} // namespace velmina
