// On-disk structures and constants of PE32/PE32+ images, one definition each, laid out byte for byte.
#pragma once
#include "base/types.h"

// Every structure here is copied out of file bytes with bin::le_reader::object_at, so
// its in-memory layout must match the file layout exactly; the static_asserts pin that.
// Fields are little-endian and naturally aligned in the published layouts, so no packing
// pragma is needed.

// ---------------------------------------------------------------------------------------
// Signatures, magics and table sizes
// ---------------------------------------------------------------------------------------
constexpr u16 IMAGE_DOS_SIGNATURE = 0x5A4D;           // "MZ"
constexpr u16 IMAGE_OS2_SIGNATURE = 0x454E;           // "NE"
// parse compares the four bytes at e_lfanew, read as a u32, with this value.
constexpr u32 IMAGE_NT_SIGNATURE = 0x00004550;        // "PE\0\0"
// Values of the optional header's Magic. parse tests only for the PE32+ value, so both the PE32
// and ROM values are read with the 224-byte layout.
constexpr u16 IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x10B;
constexpr u16 IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B;
constexpr u16 IMAGE_ROM_OPTIONAL_HDR_MAGIC = 0x107;
// Sixteen 8-byte slots make the DataDirectory array 128 bytes. That is why the two optional
// headers end at 96 + 128 = 224 and 112 + 128 = 240.
constexpr u32 IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
// Section names fill these eight bytes with no room kept for a NUL, so readers bound the text at
// this length.
constexpr u32 IMAGE_SIZEOF_SHORT_NAME = 8;
// These 20 bytes plus the 4-byte signature put the optional header at e_lfanew + 24.
constexpr u32 IMAGE_SIZEOF_FILE_HEADER = 20;
// The section table is an array of these headers, so entry i starts at table + 40 * i.
constexpr u32 IMAGE_SIZEOF_SECTION_HEADER = 40;
// These equal sizeof of the two optional-header structures; parse reads that many bytes for the
// layout that Magic selects.
constexpr u32 IMAGE_SIZEOF_NT_OPTIONAL32_HEADER = 224;
constexpr u32 IMAGE_SIZEOF_NT_OPTIONAL64_HEADER = 240;

// ---------------------------------------------------------------------------------------
// Data directory indices
// ---------------------------------------------------------------------------------------
constexpr u32 IMAGE_DIRECTORY_ENTRY_EXPORT = 0;
constexpr u32 IMAGE_DIRECTORY_ENTRY_IMPORT = 1;
// Its VirtualAddress is an RVA, which collect_resources maps through the section that holds it.
constexpr u32 IMAGE_DIRECTORY_ENTRY_RESOURCE = 2;
constexpr u32 IMAGE_DIRECTORY_ENTRY_EXCEPTION = 3;
constexpr u32 IMAGE_DIRECTORY_ENTRY_SECURITY = 4;  // certificate table; its "RVA" is a file offset
constexpr u32 IMAGE_DIRECTORY_ENTRY_BASERELOC = 5;
constexpr u32 IMAGE_DIRECTORY_ENTRY_DEBUG = 6;
constexpr u32 IMAGE_DIRECTORY_ENTRY_ARCHITECTURE = 7;
constexpr u32 IMAGE_DIRECTORY_ENTRY_GLOBALPTR = 8;
constexpr u32 IMAGE_DIRECTORY_ENTRY_TLS = 9;
constexpr u32 IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG = 10;
// parse records this directory as a file span, the same way as the certificate table.
constexpr u32 IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT = 11;
constexpr u32 IMAGE_DIRECTORY_ENTRY_IAT = 12;
constexpr u32 IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT = 13;
constexpr u32 IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR = 14;

// ---------------------------------------------------------------------------------------
// File header: machine types and characteristics
// ---------------------------------------------------------------------------------------
constexpr u16 IMAGE_FILE_MACHINE_UNKNOWN = 0x0000;
constexpr u16 IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr u16 IMAGE_FILE_MACHINE_R3000 = 0x0162;
constexpr u16 IMAGE_FILE_MACHINE_R4000 = 0x0166;
constexpr u16 IMAGE_FILE_MACHINE_R10000 = 0x0168;
constexpr u16 IMAGE_FILE_MACHINE_WCEMIPSV2 = 0x0169;
constexpr u16 IMAGE_FILE_MACHINE_ALPHA = 0x0184;
constexpr u16 IMAGE_FILE_MACHINE_SH3 = 0x01A2;
constexpr u16 IMAGE_FILE_MACHINE_SH3DSP = 0x01A3;
constexpr u16 IMAGE_FILE_MACHINE_SH3E = 0x01A4;
constexpr u16 IMAGE_FILE_MACHINE_SH4 = 0x01A6;
constexpr u16 IMAGE_FILE_MACHINE_SH5 = 0x01A8;
constexpr u16 IMAGE_FILE_MACHINE_ARM = 0x01C0;
constexpr u16 IMAGE_FILE_MACHINE_THUMB = 0x01C2;
constexpr u16 IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
constexpr u16 IMAGE_FILE_MACHINE_AM33 = 0x01D3;
constexpr u16 IMAGE_FILE_MACHINE_POWERPC = 0x01F0;
constexpr u16 IMAGE_FILE_MACHINE_POWERPCFP = 0x01F1;
constexpr u16 IMAGE_FILE_MACHINE_IA64 = 0x0200;
constexpr u16 IMAGE_FILE_MACHINE_MIPS16 = 0x0266;
constexpr u16 IMAGE_FILE_MACHINE_ALPHA64 = 0x0284;
constexpr u16 IMAGE_FILE_MACHINE_MIPSFPU = 0x0366;
constexpr u16 IMAGE_FILE_MACHINE_MIPSFPU16 = 0x0466;
constexpr u16 IMAGE_FILE_MACHINE_TRICORE = 0x0520;
constexpr u16 IMAGE_FILE_MACHINE_CEF = 0x0CEF;
constexpr u16 IMAGE_FILE_MACHINE_EBC = 0x0EBC;
constexpr u16 IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr u16 IMAGE_FILE_MACHINE_M32R = 0x9041;
constexpr u16 IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
constexpr u16 IMAGE_FILE_MACHINE_CEE = 0xC0EE;

// Single-bit flags for IMAGE_FILE_HEADER::Characteristics, combined with OR and tested with AND.
// 0x0040 has no constant here.
constexpr u16 IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
constexpr u16 IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr u16 IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr u16 IMAGE_FILE_LOCAL_SYMS_STRIPPED = 0x0008;
constexpr u16 IMAGE_FILE_AGGRESIVE_WS_TRIM = 0x0010;
constexpr u16 IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020;
constexpr u16 IMAGE_FILE_BYTES_REVERSED_LO = 0x0080;
constexpr u16 IMAGE_FILE_32BIT_MACHINE = 0x0100;
constexpr u16 IMAGE_FILE_DEBUG_STRIPPED = 0x0200;
constexpr u16 IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP = 0x0400;
constexpr u16 IMAGE_FILE_NET_RUN_FROM_SWAP = 0x0800;
constexpr u16 IMAGE_FILE_SYSTEM = 0x1000;
constexpr u16 IMAGE_FILE_DLL = 0x2000;
constexpr u16 IMAGE_FILE_UP_SYSTEM_ONLY = 0x4000;
constexpr u16 IMAGE_FILE_BYTES_REVERSED_HI = 0x8000;

// ---------------------------------------------------------------------------------------
// Optional header: subsystems and DLL characteristics
// ---------------------------------------------------------------------------------------
constexpr u16 IMAGE_SUBSYSTEM_UNKNOWN = 0;
constexpr u16 IMAGE_SUBSYSTEM_NATIVE = 1;
constexpr u16 IMAGE_SUBSYSTEM_WINDOWS_GUI = 2;
constexpr u16 IMAGE_SUBSYSTEM_WINDOWS_CUI = 3;
constexpr u16 IMAGE_SUBSYSTEM_OS2_CUI = 5;
constexpr u16 IMAGE_SUBSYSTEM_POSIX_CUI = 7;
constexpr u16 IMAGE_SUBSYSTEM_NATIVE_WINDOWS = 8;
constexpr u16 IMAGE_SUBSYSTEM_WINDOWS_CE_GUI = 9;
constexpr u16 IMAGE_SUBSYSTEM_EFI_APPLICATION = 10;
constexpr u16 IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
constexpr u16 IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER = 12;
constexpr u16 IMAGE_SUBSYSTEM_EFI_ROM = 13;
constexpr u16 IMAGE_SUBSYSTEM_XBOX = 14;
constexpr u16 IMAGE_SUBSYSTEM_WINDOWS_BOOT_APPLICATION = 16;

// Bits of DllCharacteristics. The five lowest bits, 0x0001 to 0x0010, have no constant here.
constexpr u16 IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA = 0x0020;
constexpr u16 IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040;
constexpr u16 IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY = 0x0080;
constexpr u16 IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100;
constexpr u16 IMAGE_DLLCHARACTERISTICS_NO_ISOLATION = 0x0200;
constexpr u16 IMAGE_DLLCHARACTERISTICS_NO_SEH = 0x0400;
constexpr u16 IMAGE_DLLCHARACTERISTICS_NO_BIND = 0x0800;
constexpr u16 IMAGE_DLLCHARACTERISTICS_APPCONTAINER = 0x1000;
constexpr u16 IMAGE_DLLCHARACTERISTICS_WDM_DRIVER = 0x2000;
constexpr u16 IMAGE_DLLCHARACTERISTICS_GUARD_CF = 0x4000;
constexpr u16 IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000;

// ---------------------------------------------------------------------------------------
// Section characteristics
// ---------------------------------------------------------------------------------------
constexpr u32 IMAGE_SCN_TYPE_NO_PAD = 0x00000008;
constexpr u32 IMAGE_SCN_CNT_CODE = 0x00000020;
constexpr u32 IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr u32 IMAGE_SCN_CNT_UNINITIALIZED_DATA = 0x00000080;
constexpr u32 IMAGE_SCN_LNK_OTHER = 0x00000100;
constexpr u32 IMAGE_SCN_LNK_INFO = 0x00000200;
constexpr u32 IMAGE_SCN_LNK_REMOVE = 0x00000800;
constexpr u32 IMAGE_SCN_LNK_COMDAT = 0x00001000;
constexpr u32 IMAGE_SCN_NO_DEFER_SPEC_EXC = 0x00004000;
constexpr u32 IMAGE_SCN_GPREL = 0x00008000;
// MEM_PURGEABLE and MEM_16BIT have the same value, so a test for either also matches the other.
constexpr u32 IMAGE_SCN_MEM_PURGEABLE = 0x00020000;
constexpr u32 IMAGE_SCN_MEM_16BIT = 0x00020000;
constexpr u32 IMAGE_SCN_MEM_LOCKED = 0x00040000;
constexpr u32 IMAGE_SCN_MEM_PRELOAD = 0x00080000;
// Not a flag but a four-bit field in bits 20 to 23. It must be masked and shifted right by 20
// before its value can be compared.
constexpr u32 IMAGE_SCN_ALIGN_MASK = 0x00F00000;
constexpr u32 IMAGE_SCN_LNK_NRELOC_OVFL = 0x01000000;
constexpr u32 IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
constexpr u32 IMAGE_SCN_MEM_NOT_CACHED = 0x04000000;
constexpr u32 IMAGE_SCN_MEM_NOT_PAGED = 0x08000000;
constexpr u32 IMAGE_SCN_MEM_SHARED = 0x10000000;
// EXECUTE, READ and WRITE take the top three bits; WRITE is the sign bit of the u32.
constexpr u32 IMAGE_SCN_MEM_EXECUTE = 0x20000000;
constexpr u32 IMAGE_SCN_MEM_READ = 0x40000000;
constexpr u32 IMAGE_SCN_MEM_WRITE = 0x80000000;

// ---------------------------------------------------------------------------------------
// Imports, resources, relocations, debug records, managed images
// ---------------------------------------------------------------------------------------
constexpr u32 IMAGE_ORDINAL_FLAG32 = 0x80000000u;
constexpr u64 IMAGE_ORDINAL_FLAG64 = 0x8000000000000000ull;

// Both are the top bit, but of different fields: the first of
// IMAGE_RESOURCE_DIRECTORY_ENTRY::Name, the second of OffsetToData. The reader masks each off with
// 0x7FFFFFFF to get a root-relative offset.
constexpr u32 IMAGE_RESOURCE_NAME_IS_STRING = 0x80000000u;
constexpr u32 IMAGE_RESOURCE_DATA_IS_DIRECTORY = 0x80000000u;

// Resource type IDs. Each value is also the index of its name in the reader's resource_type_name
// table, whose entries 13, 15 and 18 read "<unk>".
constexpr u16 RT_CURSOR = 1;
constexpr u16 RT_BITMAP = 2;
constexpr u16 RT_ICON = 3;
constexpr u16 RT_MENU = 4;
constexpr u16 RT_DIALOG = 5;
constexpr u16 RT_STRING = 6;
constexpr u16 RT_FONTDIR = 7;
constexpr u16 RT_FONT = 8;
constexpr u16 RT_ACCELERATOR = 9;
constexpr u16 RT_RCDATA = 10;
constexpr u16 RT_MESSAGETABLE = 11;
constexpr u16 RT_GROUP_CURSOR = 12;
constexpr u16 RT_GROUP_ICON = 14;
constexpr u16 RT_VERSION = 16;
constexpr u16 RT_DLGINCLUDE = 17;
constexpr u16 RT_PLUGPLAY = 19;
constexpr u16 RT_VXD = 20;
constexpr u16 RT_ANICURSOR = 21;
constexpr u16 RT_ANIICON = 22;
constexpr u16 RT_HTML = 23;
constexpr u16 RT_MANIFEST = 24;

// Type held in the top four bits of each u16 entry that follows an IMAGE_BASE_RELOCATION; the low
// twelve bits give the offset within the block's page. ABSOLUTE entries only pad a block.
constexpr u16 IMAGE_REL_BASED_ABSOLUTE = 0;
constexpr u16 IMAGE_REL_BASED_HIGH = 1;
constexpr u16 IMAGE_REL_BASED_LOW = 2;
constexpr u16 IMAGE_REL_BASED_HIGHLOW = 3;
constexpr u16 IMAGE_REL_BASED_HIGHADJ = 4;
constexpr u16 IMAGE_REL_BASED_MIPS_JMPADDR = 5;
constexpr u16 IMAGE_REL_BASED_IA64_IMM64 = 9;
constexpr u16 IMAGE_REL_BASED_DIR64 = 10;

// Values of IMAGE_DEBUG_DIRECTORY::Type.
constexpr u32 IMAGE_DEBUG_TYPE_UNKNOWN = 0;
constexpr u32 IMAGE_DEBUG_TYPE_COFF = 1;
constexpr u32 IMAGE_DEBUG_TYPE_CODEVIEW = 2;
constexpr u32 IMAGE_DEBUG_TYPE_FPO = 3;
constexpr u32 IMAGE_DEBUG_TYPE_MISC = 4;
constexpr u32 IMAGE_DEBUG_TYPE_EXCEPTION = 5;
constexpr u32 IMAGE_DEBUG_TYPE_FIXUP = 6;
constexpr u32 IMAGE_DEBUG_TYPE_OMAP_TO_SRC = 7;
constexpr u32 IMAGE_DEBUG_TYPE_OMAP_FROM_SRC = 8;
constexpr u32 IMAGE_DEBUG_TYPE_BORLAND = 9;
constexpr u32 IMAGE_DEBUG_TYPE_RESERVED10 = 10;

// Compared with CvSignature to choose between the CV_INFO_PDB20 and CV_INFO_PDB70 layouts.
constexpr u32 CV_SIGNATURE_NB10 = 0x3031424E;  // "NB10"
constexpr u32 CV_SIGNATURE_RSDS = 0x53445352;  // "RSDS"

// Values of WIN_CERTIFICATE::wRevision and wCertificateType.
constexpr u16 WIN_CERT_REVISION_1_0 = 0x0100;
constexpr u16 WIN_CERT_REVISION_2_0 = 0x0200;
constexpr u16 WIN_CERT_TYPE_X509 = 0x0001;
constexpr u16 WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;
constexpr u16 WIN_CERT_TYPE_RESERVED_1 = 0x0003;
constexpr u16 WIN_CERT_TYPE_TS_STACK_SIGNED = 0x0004;

// Bits of IMAGE_COR20_HEADER::Flags. With NATIVE_ENTRYPOINT set, EntryPointToken holds an RVA
// instead of a token.
constexpr u32 COMIMAGE_FLAGS_ILONLY = 0x00000001;
constexpr u32 COMIMAGE_FLAGS_32BITREQUIRED = 0x00000002;
constexpr u32 COMIMAGE_FLAGS_IL_LIBRARY = 0x00000004;
constexpr u32 COMIMAGE_FLAGS_STRONGNAMESIGNED = 0x00000008;
constexpr u32 COMIMAGE_FLAGS_NATIVE_ENTRYPOINT = 0x00000010;
constexpr u32 COMIMAGE_FLAGS_TRACKDEBUGDATA = 0x00010000;

// ---------------------------------------------------------------------------------------
// Headers
// ---------------------------------------------------------------------------------------
struct IMAGE_DOS_HEADER {
    // parse rejects the file unless this equals IMAGE_DOS_SIGNATURE.
    u16 e_magic;
    u16 e_cblp;
    u16 e_cp;
    u16 e_crlc;
    u16 e_cparhdr;
    u16 e_minalloc;
    u16 e_maxalloc;
    u16 e_ss;
    u16 e_sp;
    u16 e_csum;
    u16 e_ip;
    u16 e_cs;
    u16 e_lfarlc;
    u16 e_ovno;
    u16 e_res[4];
    u16 e_oemid;
    u16 e_oeminfo;
    u16 e_res2[10];
    // The last field, at byte 60: the file offset of the NT signature. Because it is signed, parse
    // rejects negative values as well as those below 64.
    i32 e_lfanew;
};
// Thirty u16 values and the closing i32 make 60 + 4 bytes.
static_assert(sizeof(IMAGE_DOS_HEADER) == 64, "IMAGE_DOS_HEADER is 64 bytes");

struct IMAGE_FILE_HEADER {
    u16 Machine;
    // Drives the section-table loop in parse. As a u16 it allows at most 65535 headers, which is
    // 2621400 bytes of table.
    u16 NumberOfSections;
    u32 TimeDateStamp;
    u32 PointerToSymbolTable;
    u32 NumberOfSymbols;
    u16 SizeOfOptionalHeader;
    u16 Characteristics;
};
static_assert(sizeof(IMAGE_FILE_HEADER) == 20, "IMAGE_FILE_HEADER is 20 bytes");

struct IMAGE_DATA_DIRECTORY {
    // Usually an RVA, but for the certificate table a file offset. A zero address or size means
    // the directory is absent.
    u32 VirtualAddress;
    u32 Size;
};
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8, "IMAGE_DATA_DIRECTORY is 8 bytes");

struct IMAGE_OPTIONAL_HEADER32 {
    u16 Magic;
    u8 MajorLinkerVersion;
    u8 MinorLinkerVersion;
    u32 SizeOfCode;
    u32 SizeOfInitializedData;
    u32 SizeOfUninitializedData;
    // An RVA, which parse turns into a file offset through the first section whose virtual range
    // holds it.
    u32 AddressOfEntryPoint;
    u32 BaseOfCode;
    // Present only in PE32. It is why ImageBase sits at 28 here but at 24 in PE32+, where
    // ImageBase widens to 8 bytes; both layouts meet again at SectionAlignment, byte 32.
    u32 BaseOfData;
    u32 ImageBase;
    u32 SectionAlignment;
    u32 FileAlignment;
    u16 MajorOperatingSystemVersion;
    u16 MinorOperatingSystemVersion;
    u16 MajorImageVersion;
    u16 MinorImageVersion;
    u16 MajorSubsystemVersion;
    u16 MinorSubsystemVersion;
    u32 Win32VersionValue;
    u32 SizeOfImage;
    u32 SizeOfHeaders;
    u32 CheckSum;
    u16 Subsystem;
    u16 DllCharacteristics;
    // The four stack and heap sizes take 16 bytes here against 32 in PE32+, which moves
    // NumberOfRvaAndSizes from 92 to 108.
    u32 SizeOfStackReserve;
    u32 SizeOfStackCommit;
    u32 SizeOfHeapReserve;
    u32 SizeOfHeapCommit;
    u32 LoaderFlags;
    // How many DataDirectory slots the file claims to use; the array itself always has sixteen.
    u32 NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224, "IMAGE_OPTIONAL_HEADER32 is 224 bytes");
// These offset checks catch a field that is added, dropped or resized, since that would shift
// every later field.
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase) == 28, "PE32 ImageBase at 28");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum) == 64, "PE32 CheckSum at 64");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes) == 92, "PE32 NumberOfRvaAndSizes at 92");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96, "PE32 data directories at 96");

struct IMAGE_OPTIONAL_HEADER64 {
    u16 Magic;
    u8 MajorLinkerVersion;
    u8 MinorLinkerVersion;
    u32 SizeOfCode;
    u32 SizeOfInitializedData;
    u32 SizeOfUninitializedData;
    u32 AddressOfEntryPoint;
    u32 BaseOfCode;
    // It sits at byte 24, already a multiple of 8, so the u64 needs no padding and the structure
    // stays 240 bytes.
    u64 ImageBase;
    u32 SectionAlignment;
    u32 FileAlignment;
    u16 MajorOperatingSystemVersion;
    u16 MinorOperatingSystemVersion;
    u16 MajorImageVersion;
    u16 MinorImageVersion;
    u16 MajorSubsystemVersion;
    u16 MinorSubsystemVersion;
    u32 Win32VersionValue;
    u32 SizeOfImage;
    u32 SizeOfHeaders;
    u32 CheckSum;
    u16 Subsystem;
    u16 DllCharacteristics;
    u64 SizeOfStackReserve;
    u64 SizeOfStackCommit;
    u64 SizeOfHeapReserve;
    u64 SizeOfHeapCommit;
    u32 LoaderFlags;
    u32 NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240, "IMAGE_OPTIONAL_HEADER64 is 240 bytes");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) == 24, "PE32+ ImageBase at 24");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum) == 64, "PE32+ CheckSum at 64");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) == 108, "PE32+ NumberOfRvaAndSizes at 108");
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112, "PE32+ data directories at 112");

// The layout is 4 + 20 + 224 = 248 bytes, with the optional header at byte 24.
struct IMAGE_NT_HEADERS {
    u32 Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};
static_assert(sizeof(IMAGE_NT_HEADERS) == 248, "IMAGE_NT_HEADERS is 248 bytes");
typedef IMAGE_NT_HEADERS IMAGE_NT_HEADERS32;

// The layout is 4 + 20 + 240 = 264 bytes. Byte 24 is already aligned for the u64 fields, so no
// padding is added.
struct IMAGE_NT_HEADERS64 {
    u32 Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264, "IMAGE_NT_HEADERS64 is 264 bytes");
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == 24, "optional header at 24");

struct IMAGE_SECTION_HEADER {
    u8 Name[IMAGE_SIZEOF_SHORT_NAME];
    u32 VirtualSize;  // also read as PhysicalAddress in object files
    // With VirtualSize it bounds the section in memory. An RVA r inside that range maps to the
    // file offset r - VirtualAddress + PointerToRawData.
    u32 VirtualAddress;
    // Zero for sections with no bytes in the file; parse gives such a section no span.
    u32 SizeOfRawData;
    u32 PointerToRawData;
    u32 PointerToRelocations;
    u32 PointerToLinenumbers;
    u16 NumberOfRelocations;
    u16 NumberOfLinenumbers;
    u32 Characteristics;
};
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40, "IMAGE_SECTION_HEADER is 40 bytes");
typedef IMAGE_SECTION_HEADER _IMAGE_SECTION_HEADER;

// ---------------------------------------------------------------------------------------
// Import, export, bound and delayed imports
// ---------------------------------------------------------------------------------------
struct IMAGE_IMPORT_DESCRIPTOR {
    u32 OriginalFirstThunk;  // RVA of the import lookup table (0 in some old linkers' output)
    u32 TimeDateStamp;
    u32 ForwarderChain;
    // RVA of the imported DLL's name.
    u32 Name;
    u32 FirstThunk;  // RVA of the import address table
};
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20, "IMAGE_IMPORT_DESCRIPTOR is 20 bytes");

// Base is added to an index into AddressOfFunctions to give an ordinal. AddressOfNameOrdinals
// holds one u16 index into AddressOfFunctions per name. All AddressOf fields are RVAs.
struct IMAGE_EXPORT_DIRECTORY {
    u32 Characteristics;
    u32 TimeDateStamp;
    u16 MajorVersion;
    u16 MinorVersion;
    u32 Name;
    u32 Base;
    u32 NumberOfFunctions;
    u32 NumberOfNames;
    u32 AddressOfFunctions;
    u32 AddressOfNames;
    u32 AddressOfNameOrdinals;
};
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == 40, "IMAGE_EXPORT_DIRECTORY is 40 bytes");

struct IMAGE_BOUND_IMPORT_DESCRIPTOR {
    u32 TimeDateStamp;
    // Offset of the module name from the start of the bound-import directory, not an RVA.
    u16 OffsetModuleName;
    // Number of IMAGE_BOUND_FORWARDER_REF records that directly follow this descriptor.
    u16 NumberOfModuleForwarderRefs;
};
static_assert(sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR) == 8, "IMAGE_BOUND_IMPORT_DESCRIPTOR is 8 bytes");

struct IMAGE_BOUND_FORWARDER_REF {
    u32 TimeDateStamp;
    u16 OffsetModuleName;
    u16 Reserved;
};
static_assert(sizeof(IMAGE_BOUND_FORWARDER_REF) == 8, "IMAGE_BOUND_FORWARDER_REF is 8 bytes");

struct IMAGE_DELAYLOAD_DESCRIPTOR {
    u32 Attributes;
    u32 DllNameRVA;
    u32 ModuleHandleRVA;
    u32 ImportAddressTableRVA;
    u32 ImportNameTableRVA;
    u32 BoundImportAddressTableRVA;
    u32 UnloadInformationTableRVA;
    u32 TimeDateStamp;
};
static_assert(sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) == 32, "IMAGE_DELAYLOAD_DESCRIPTOR is 32 bytes");

// ---------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------
struct IMAGE_RESOURCE_DIRECTORY {
    u32 Characteristics;
    u32 TimeDateStamp;
    u16 MajorVersion;
    u16 MinorVersion;
    // Named entries come first, then ID entries. The reader walks both as one run of their summed
    // count, starting at byte 16.
    u16 NumberOfNamedEntries;
    u16 NumberOfIdEntries;
    // followed directly by NumberOfNamedEntries + NumberOfIdEntries directory entries
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY) == 16, "IMAGE_RESOURCE_DIRECTORY is 16 bytes");

struct IMAGE_RESOURCE_DIRECTORY_ENTRY {
    u32 Name;          // high bit set: offset of a counted UTF-16 name; else an ID in the low 16 bits
    u32 OffsetToData;  // high bit set: offset of a subdirectory; else of a data entry
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) == 8, "IMAGE_RESOURCE_DIRECTORY_ENTRY is 8 bytes");

struct IMAGE_RESOURCE_DATA_ENTRY {
    u32 OffsetToData;  // an RVA, not an offset inside the tree
    // Byte count of the resource data, which collect_resources compares with its size limits.
    u32 Size;
    u32 CodePage;
    u32 Reserved;
};
static_assert(sizeof(IMAGE_RESOURCE_DATA_ENTRY) == 16, "IMAGE_RESOURCE_DATA_ENTRY is 16 bytes");

// ---------------------------------------------------------------------------------------
// Debug directory and the records it points at
// ---------------------------------------------------------------------------------------
struct IMAGE_DEBUG_DIRECTORY {
    u32 Characteristics;
    u32 TimeDateStamp;
    u16 MajorVersion;
    u16 MinorVersion;
    u32 Type;
    u32 SizeOfData;
    // AddressOfRawData is where the data lies once loaded, PointerToRawData where it lies in the
    // file. Either can be zero for data not present in that form.
    u32 AddressOfRawData;
    u32 PointerToRawData;
};
static_assert(sizeof(IMAGE_DEBUG_DIRECTORY) == 28, "IMAGE_DEBUG_DIRECTORY is 28 bytes");

// The fixed part of a miscellaneous debug record; the data follows at byte 12.
struct IMAGE_DEBUG_MISC {
    u32 DataType;
    u32 Length;
    // Nonzero when the data after the fixed part is UTF-16 text rather than single-byte text.
    u8 Unicode;
    u8 Reserved[3];
};
static_assert(sizeof(IMAGE_DEBUG_MISC) == 12, "IMAGE_DEBUG_MISC fixed part is 12 bytes");

// CodeView "NB10" record; the program-database path follows at byte 16.
struct CV_INFO_PDB20 {
    u32 CvSignature;
    u32 Offset;
    u32 Signature;  // Unix seconds
    u32 Age;
};
static_assert(sizeof(CV_INFO_PDB20) == 16, "CV_INFO_PDB20 fixed part is 16 bytes");

// CodeView "RSDS" record; the program-database path follows at byte 24.
struct CV_INFO_PDB70 {
    // Compared with CV_SIGNATURE_RSDS. The 16 GUID bytes follow at byte 4 and Age at byte 20.
    u32 CvSignature;
    u8 Signature[16];  // GUID as stored: u32, u16, u16, 8 bytes
    u32 Age;
};
static_assert(sizeof(CV_INFO_PDB70) == 24, "CV_INFO_PDB70 fixed part is 24 bytes");

struct IMAGE_COFF_SYMBOLS_HEADER {
    u32 NumberOfSymbols;
    u32 LvaToFirstSymbol;
    u32 NumberOfLinenumbers;
    u32 LvaToFirstLinenumber;
    u32 RvaToFirstByteOfCode;
    u32 RvaToLastByteOfCode;
    u32 RvaToFirstByteOfData;
    u32 RvaToLastByteOfData;
};
static_assert(sizeof(IMAGE_COFF_SYMBOLS_HEADER) == 32, "IMAGE_COFF_SYMBOLS_HEADER is 32 bytes");

// ---------------------------------------------------------------------------------------
// Certificates, relocations, TLS, managed-code header
// ---------------------------------------------------------------------------------------
// The fixed part of one attribute certificate; dwLength - 8 certificate bytes follow.
struct WIN_CERTIFICATE {
    // Length of the whole certificate entry, fixed part included, so a dwLength of 8 means no
    // certificate bytes. Entries in the table start on 8-byte boundaries.
    u32 dwLength;
    u16 wRevision;
    u16 wCertificateType;
};
static_assert(sizeof(WIN_CERTIFICATE) == 8, "WIN_CERTIFICATE fixed part is 8 bytes");

// One base-relocation block header; (SizeOfBlock - 8) / 2 u16 entries follow.
struct IMAGE_BASE_RELOCATION {
    u32 VirtualAddress;
    // Covers the 8-byte header and its entries: a SizeOfBlock of 16 gives (16 - 8) / 2 = 4
    // entries.
    u32 SizeOfBlock;
};
static_assert(sizeof(IMAGE_BASE_RELOCATION) == 8, "IMAGE_BASE_RELOCATION is 8 bytes");

// The address fields hold virtual addresses that include the image base, not RVAs. The 64-bit form
// widens them to u64, making 4 * 8 + 2 * 4 = 40 bytes against 24.
struct IMAGE_TLS_DIRECTORY32 {
    u32 StartAddressOfRawData;
    u32 EndAddressOfRawData;
    u32 AddressOfIndex;
    u32 AddressOfCallBacks;
    u32 SizeOfZeroFill;
    u32 Characteristics;
};
static_assert(sizeof(IMAGE_TLS_DIRECTORY32) == 24, "IMAGE_TLS_DIRECTORY32 is 24 bytes");

struct IMAGE_TLS_DIRECTORY64 {
    u64 StartAddressOfRawData;
    u64 EndAddressOfRawData;
    u64 AddressOfIndex;
    u64 AddressOfCallBacks;
    u32 SizeOfZeroFill;
    u32 Characteristics;
};
static_assert(sizeof(IMAGE_TLS_DIRECTORY64) == 40, "IMAGE_TLS_DIRECTORY64 is 40 bytes");

struct IMAGE_COR20_HEADER {
    // The size of this header: 72 bytes.
    u32 cb;
    u16 MajorRuntimeVersion;
    u16 MinorRuntimeVersion;
    // The metadata root's RVA and size.
    IMAGE_DATA_DIRECTORY MetaData;
    u32 Flags;
    u32 EntryPointToken;  // or EntryPointRVA with a native entry point
    IMAGE_DATA_DIRECTORY Resources;
    IMAGE_DATA_DIRECTORY StrongNameSignature;
    IMAGE_DATA_DIRECTORY CodeManagerTable;
    IMAGE_DATA_DIRECTORY VTableFixups;
    IMAGE_DATA_DIRECTORY ExportAddressTableJumps;
    IMAGE_DATA_DIRECTORY ManagedNativeHeader;
};
static_assert(sizeof(IMAGE_COR20_HEADER) == 72, "IMAGE_COR20_HEADER is 72 bytes");

// ---- Resource data ----

// The fixed part of a version resource's root node.
struct VS_FIXEDFILEINFO {
    u32 dwSignature;
    u32 dwStrucVersion;
    // A version spans two u32 values. The high and low halves of the MS word give the first two
    // parts and the LS word gives the last two, so MS 0x00010002 with LS 0x00030004 reads 1.2.3.4.
    u32 dwFileVersionMS;
    u32 dwFileVersionLS;
    u32 dwProductVersionMS;
    u32 dwProductVersionLS;
    u32 dwFileFlagsMask;
    u32 dwFileFlags;
    u32 dwFileOS;
    u32 dwFileType;
    u32 dwFileSubtype;
    u32 dwFileDateMS;
    u32 dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

struct BITMAPINFOHEADER {
    u32 biSize;
    // A negative height marks rows stored top-down. In icon and cursor resources the height counts
    // both the color and mask images, so it is twice the visible height.
    i32 biWidth;
    i32 biHeight;
    u16 biPlanes;
    u16 biBitCount;
    u32 biCompression;
    u32 biSizeImage;
    i32 biXPelsPerMeter;
    i32 biYPelsPerMeter;
    u32 biClrUsed;
    u32 biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

// BITMAPFILEHEADER has a u32 at byte 2, so it is read field by field rather than as a structure.
constexpr u32 BITMAPFILEHEADER_SIZE = 14;
// The MUI configuration resource's fixed header.
constexpr u32 MUI_CONFIG_HEADER_SIZE = 136;
// Dialog templates hold unaligned fields; they are read field by field at these sizes.
constexpr u32 DLGTEMPLATEEX_SIZE = 26;
// Both 18-byte templates start with u32 fields, so as C++ structures they would be padded to 20
// bytes. The field-by-field reads use these sizes instead.
constexpr u32 DLGTEMPLATE_SIZE = 18;
constexpr u32 DLGITEMTEMPLATEEX_SIZE = 24;
constexpr u32 DLGITEMTEMPLATE_SIZE = 18;

// The header of the compressed metadata tables stream ("#~") as a caller holds it: eight bytes of
// its own first, then the stream's fields.
struct METADATA_TABLES_HEADER_RECORD {
    u8 caller_data[8];
    u32 reserved;
    u8 major_version;
    u8 minor_version;
    // Bits 0, 1 and 2 select 4-byte rather than 2-byte indices into the string, GUID and blob
    // heaps.
    u8 heap_offset_sizes;
    u8 rid_placeholder;
    // Bit n set means table n is present. The mask starts at byte 16, after 8 + 4 + 4 bytes, and
    // 16 + 16 + 256 = 288 bytes in all.
    u64 mask_valid;
    u64 mask_sorted;
    u32 row_counts[64];  // by table number; 0 for a table that is absent
};
static_assert(sizeof(METADATA_TABLES_HEADER_RECORD) == 288, "METADATA_TABLES_HEADER_RECORD is 288 bytes");

// One Module table row as a caller holds it: twelve bytes of its own, then the row's columns.
struct MODULE_ROW_RECORD {
    u8 caller_data[12];
    u16 generation;
    // An index into the string heap; mvid, encid and encbaseid index the GUID heap.
    u32 name;
    u32 mvid;
    u32 encid;
    u32 encbaseid;
};
static_assert(sizeof(MODULE_ROW_RECORD) == 32, "MODULE_ROW_RECORD is 32 bytes");

// ---------------------------------------------------------------------------------------
// COFF library archives ("!<arch>") and the headers that start their object members
// ---------------------------------------------------------------------------------------
constexpr u32 IMAGE_ARCHIVE_START_SIZE = 8;  // "!<arch>\n"
// The member header is 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60 bytes and comes before each archive
// member. The eight-byte start signature comes before the first member.
constexpr u32 IMAGE_SIZEOF_ARCHIVE_MEMBER_HDR = 60;

// Every field is ASCII text padded with blanks; Date and Size are decimal.
struct IMAGE_ARCHIVE_MEMBER_HEADER {
    // Blank-padded text. It can also hold a slash followed by a decimal offset into the long-names
    // member.
    u8 Name[16];
    u8 Date[12];
    u8 UserID[6];
    u8 GroupID[6];
    u8 Mode[8];
    // The member's length as decimal text, not counting this header. It has no NUL, so it must be
    // parsed within its ten bytes. Members start on even offsets.
    u8 Size[10];
    u8 EndHeader[2];
};
static_assert(sizeof(IMAGE_ARCHIVE_MEMBER_HEADER) == 60, "IMAGE_ARCHIVE_MEMBER_HEADER is 60 bytes");

// A short import object: Sig1 0, Sig2 0xFFFF, Version 0; the import name and the library name follow.
struct IMPORT_OBJECT_HEADER {
    // Sig1 0 and Sig2 0xFFFF set this header apart from a regular COFF object header, whose first
    // field is Machine.
    u16 Sig1;
    u16 Sig2;
    u16 Version;
    u16 Machine;
    u32 TimeDateStamp;
    // Byte count of the two NUL-terminated names that follow the 20-byte header.
    u32 SizeOfData;
    // An ordinal or a hint, chosen by the name type in TypeBits.
    u16 OrdinalOrHint;
    // The import type is in bits 0 to 1 and the name type in bits 2 to 4.
    u16 TypeBits;  // import type, name type and reserved bits
};
static_assert(sizeof(IMPORT_OBJECT_HEADER) == 20, "IMPORT_OBJECT_HEADER is 20 bytes");

// ClassID starts at byte 12 and SizeOfData at byte 28, giving 32 bytes.
struct ANON_OBJECT_HEADER {
    u16 Sig1;
    u16 Sig2;
    u16 Version;
    u16 Machine;
    u32 TimeDateStamp;
    u8 ClassID[16];  // a GUID as stored
    u32 SizeOfData;
};
static_assert(sizeof(ANON_OBJECT_HEADER) == 32, "ANON_OBJECT_HEADER is 32 bytes");

// The first 32 bytes match ANON_OBJECT_HEADER; Flags, MetaDataSize and MetaDataOffset add 12 more,
// for 44.
struct ANON_OBJECT_HEADER_V2 {
    u16 Sig1;
    u16 Sig2;
    u16 Version;
    u16 Machine;
    u32 TimeDateStamp;
    u8 ClassID[16];
    u32 SizeOfData;
    u32 Flags;  // bit 0: the object carries metadata
    u32 MetaDataSize;
    // Where the metadata starts, with MetaDataSize giving its length; these apply when bit 0 of
    // Flags is set.
    u32 MetaDataOffset;
};
static_assert(sizeof(ANON_OBJECT_HEADER_V2) == 44, "ANON_OBJECT_HEADER_V2 is 44 bytes");
