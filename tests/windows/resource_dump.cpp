// resource_dump PROGRAM: what the system itself reads of a program's resources, the way
// Explorer's Properties and the program loader read them. Prints the version resource's
// fixed file and product versions and its strings (U.S. English, Unicode), then the
// application manifest (resource 1 of type 24) as it is stored. Exit code 1 when the
// program has either missing. For the zip's end-to-end test, under Wine.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// Converts to UTF-8 in two calls, the first only to measure. The length of -1 makes the count
// include the terminating null, so L"1.2" gives n = 4.
static std::string Narrow(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed measurement (n = 0) still gets one byte, so the resize below leaves an empty string
    // instead of wrapping size() - 1 around.
    std::string out(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Returns false only when the version data or its fixed block cannot be read; a missing string is
// printed as (none) and does not change the result.
static bool PrintVersion(const char* program)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(program, &ignored);
    if (size == 0) {
        printf("no version resource (error %lu)\n", GetLastError());
        return false;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(program, 0, size, info.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query copies nothing: fixed, and value further down, point into info, which must stay
    // alive and unresized while they are used.
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        fixed->dwSignature != 0xFEEF04BD) {
        printf("no fixed version information\n");
        return false;
    }
    // Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 with LS 0x00030004 prints
    // 1.2.3.4.
    printf("file version %u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwFileVersionMS)),
           unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
           unsigned(LOWORD(fixed->dwFileVersionLS)));
    printf("product version %u.%u.%u.%u\n", unsigned(HIWORD(fixed->dwProductVersionMS)),
           unsigned(LOWORD(fixed->dwProductVersionMS)), unsigned(HIWORD(fixed->dwProductVersionLS)),
           unsigned(LOWORD(fixed->dwProductVersionLS)));
    const wchar_t* names[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const wchar_t* name : names) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            printf("%s: %s\n", Narrow(name).c_str(), Narrow(value).c_str());
        else
            printf("%s: (none)\n", Narrow(name).c_str());
    }
    return true;
}

static bool PrintManifest(const char* program)
{
    // Mapped as data, the program does not run and its imports are not resolved, but its resources
    // can still be found.
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        printf("cannot open %s (error %lu)\n", program, GetLastError());
        return false;
    }
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) {
        printf("no manifest\n");
        FreeLibrary(module);
        return false;
    }
    printf("manifest:\n");
    // The resource has no terminating null to rely on, so its length comes from SizeofResource.
    // The bytes belong to the module and must be written before FreeLibrary.
    fwrite(bytes, 1, SizeofResource(module, found), stdout);
    FreeLibrary(module);
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: resource_dump PROGRAM\n");
        return 2;
    }
    // Both results are taken before they are combined, so a missing version does not keep the
    // manifest from being printed.
    bool version = PrintVersion(argv[1]);
    bool manifest = PrintManifest(argv[1]);
    return version && manifest ? 0 : 1;
}
