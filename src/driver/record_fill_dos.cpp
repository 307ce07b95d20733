// Fills the per-file record from a 16-bit executable: file facts and the DOS header checksum.
#include "driver/metadata.h"
#include "driver/record_fill.h"
#include "image/dos_reader.h"
#include "image/ne_reader.h"

namespace {

// Both readers keep the file facts and the checksum they computed over the DOS image the same way.
template <typename Reader>
void fill_sixteen_bit(metadata& record, Reader& image, const std::string& path)
{
    image.get_create_time(&record.create_time);
    image.get_access_time(&record.access_time);
    image.get_modify_time(&record.modify_time);
    record.file_size = image.file_size();
    record.path = path;
    IMAGE_DOS_HEADER header{};
    if (image.get_dos_header(&header)) {
        record.stored_checksum = header.e_csum;
        // The anomaly note prints both values, so the computed one must be the reader's, not 0.
        record.computed_checksum = image.dos_checksum;
        if (header.e_csum != 0) record.checksum_mismatch = header.e_csum != image.dos_checksum;
    }
    record.company_name = "<unk>";
    record.valid = true;
}

}  // namespace

int fill_metadata_dos(metadata& record, DOS_16BIT& dos, const std::string& path)
{
    if (!dos.is_valid()) return 0;
    record.is_dos = true;
    fill_sixteen_bit(record, dos, path);
    return 1;
}

int fill_metadata_ne(metadata& record, DOS_NEW_EXE& ne, const std::string& path)
{
    if (!ne.is_valid()) return 0;
    record.is_ne = true;
    fill_sixteen_bit(record, ne, path);
    return 1;
}
