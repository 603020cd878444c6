// The GIF header probe: recognises a GIF and reports its size, depth and
// compression without decoding pixels. Used by the image-information
// functions and by the GIF reader (for the background index).
#pragma once

#include "core/byte_io.h"

namespace kova {

// Over a whole file's bytes, read from offset 0: fails (-1) when the file
// ends right after the signature, the screen descriptor or the global
// colour table, or before a block; a file that ends inside an extension
// still counts as a GIF. `format` needs 5 bytes, `compression` 20.
// Returns 1 for a GIF; a failing probe leaves what it had already written.
short GifInfoFromStream(Bytes file, char* format, short* width, short* height, short* bits,
                        short* planes, short* background, short* colours, char* compression,
                        short* interlace);

// Over a memory stream's bytes from its current position: fails (-1)
// whenever a read would pass the end of the buffer before the trailer or
// the first image descriptor.
short GifInfoFromMemory(Bytes buffer, char* format, short* width, short* height, short* bits,
                        short* planes, short* background, short* colours, char* compression,
                        short* interlace);

// Either form over a source read in pieces from its start.
short GifInfoFrom(InputStream& source, bool fileForm, char* format, short* width, short* height,
                  short* bits, short* planes, short* background, short* colours, char* compression,
                  short* interlace);

}  // namespace kova
