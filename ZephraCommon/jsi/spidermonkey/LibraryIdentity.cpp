/*
 * Names the loaded ELF object that holds an address. dl_iterate_phdr walks the loaded objects, and
 * visitObject stops at the first whose loadable segment covers the address, then scans that
 * object's note segments for a GNU build id. When there is none, libraryIdentity falls back to the
 * object's path, size and modification time from dladdr and stat.
 */
#include "ZephraCommon/jsi/spidermonkey/LibraryIdentity.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace zephra::jsi {

namespace {

// Carried through dl_iterate_phdr between libraryIdentity and visitObject; found is set even when
// no build id turns up.
struct Search {
    uintptr_t address;
    bool found = false;
    std::string buildId;
};

std::string hex(const uint8_t* bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // Two lowercase digits a byte, high nibble first: bytes 0xab 0x01 give "ab01".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

size_t alignNote(size_t size)
{
    // Note names and descriptors are padded to four bytes: 5 becomes 8, and 4 stays 4.
    return (size + 3) & ~size_t(3);
}

// The GNU build id among the notes of one loaded segment, or empty.
std::string buildIdInNotes(const uint8_t* notes, size_t size)
{
    size_t offset = 0;
    while (size - offset >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + offset, sizeof header);
        size_t name = offset + sizeof header;
        // A note is a 12-byte header, then its padded name, then its padded descriptor. A build id
        // note with a 20-byte id has its name at 12 and its id at 16, and it ends at 36. A note
        // that runs past the segment ends the scan.
        size_t description = name + alignNote(header.n_namesz);
        size_t next = description + alignNote(header.n_descsz);
        if (description > size || next > size)
            break;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0)
            return hex(notes + description, header.n_descsz);
        offset = next;
    }
    return {};
}

int visitObject(dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<Search*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        // Unsigned subtraction tests start <= address < start + p_memsz without forming the sum.
        holds = segment.p_type == PT_LOAD && search.address >= start && search.address - start < segment.p_memsz;
    }
    if (!holds)
        return 0;
    search.found = true;
    for (int i = 0; i < info->dlpi_phnum && search.buildId.empty(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_NOTE)
            search.buildId = buildIdInNotes(reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    }
    // Nonzero stops dl_iterate_phdr after this object; zero moves it on to the next.
    return 1;
}

} // namespace

std::string libraryIdentity(const void* address)
{
    Search search { reinterpret_cast<uintptr_t>(address), false, {} };
    dl_iterate_phdr(visitObject, &search);
    if (!search.found)
        return {};
    if (!search.buildId.empty())
        return "build-id:" + search.buildId;
    Dl_info info {};
    struct stat status { };
    if (!dladdr(address, &info) || !info.dli_fname || stat(info.dli_fname, &status) != 0)
        return {};
    return std::string("file:") + info.dli_fname + ":" + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec)
        + "." + std::to_string(status.st_mtim.tv_nsec);
}

} // namespace zephra::jsi
