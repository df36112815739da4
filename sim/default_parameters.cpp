#include "sim/default_parameters.h"

#include "params/eeprom_file.h"
#include "sim/default_template_text.h"

namespace defaultparameters {

static_assert(sizeof(DEFAULT_TEMPLATE_TEXT) == EepromFile::FILE_SIZE + 1,
              "default.bin must hold exactly 1024 hexadecimal digits");

// The tests load default.bin as a parameter file: its text parses.
void fill(uint8_t* image) {
    EepromFile::parse(QByteArray(DEFAULT_TEMPLATE_TEXT), image);
}

} // namespace defaultparameters
