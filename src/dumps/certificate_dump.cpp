// Certificate table dump: entry headers with revision and type names, and the certificate bytes.
#include "dumps/certificate_dump.h"
#include "base/le_reader.h"
#include "nv/nv_hex_view.h"

#include <iomanip>

namespace {

const char* revision_name(u16 revision)
{
    if (revision == WIN_CERT_REVISION_1_0) return " [1.0]";
    if (revision == WIN_CERT_REVISION_2_0) return " [2.0]";
    return " [unk]";
}

const char* type_name(u16 type)
{
    switch (type) {
    case WIN_CERT_TYPE_X509: return " [x509]";
    case WIN_CERT_TYPE_PKCS_SIGNED_DATA: return " [PKCS]";
    case WIN_CERT_TYPE_RESERVED_1: return " [reserved 1]";
    case WIN_CERT_TYPE_TS_STACK_SIGNED: return " [TS stack signed]";
    default: return " [unk]";
    }
}

std::ostream& head(std::ostream& out, u64 position, const char* label)
{
    return out << "(0x" << std::setw(6) << position << ") " << label;
}

}  // namespace

std::ostream& output_certificate_entries(std::ostream& out, const WIN_CERTIFICATE* data, u32 size, u32 offset)
{
    if (!data || size < 12) return out << "invalid certificate" << '\n';
    out << std::hex << std::setfill('0') << std::right;
    const bin::le_reader r(data, size);
    u64 p = 0;
    while (p < size) {
        WIN_CERTIFICATE cert;
        // An entry must hold its own header, fit what is left, and move the walk on.
        if (!r.object_at(p, cert) || cert.dwLength > size - p || cert.dwLength == 0) {
            out << "invalid certificate" << '\n';
            break;
        }
        if (p != 0) out << '\n' << "......... next certificate ........" << '\n';
        const u64 e = offset + p;
        head(out, e, "length             0x") << std::setw(8) << cert.dwLength << '\n';
        head(out, e + 4, "revision           0x") << std::setw(4) << cert.wRevision << revision_name(cert.wRevision)
                                                 << '\n';
        head(out, e + 6, "cert_type          0x") << std::setw(4) << cert.wCertificateType
                                                 << type_name(cert.wCertificateType) << '\n'
                                                 << '\n';
        head(out, e + 8, "raw certificate: ");
        // A length below the header's 8 bytes wraps to a count the hex view refuses without reading.
        hex_dump_to_string(r.data() + p + 8, static_cast<u32>(cert.dwLength - 8), out, 0, e + 8);
        // Entries are padded to 8 bytes; the stated length leaves the padding out.
        p = (p + cert.dwLength + 7) & ~static_cast<u64>(7);
    }
    return out;
}

std::ostream& output_certificate_table(const WIN_CERTIFICATE* data, u32 size, std::ostream& out, u32 offset)
{
    if (!data || size == 0) return out;
    return output_certificate_entries(out, data, size, offset);
}
