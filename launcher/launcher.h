// The launcher's operations. Every failure is raised as `throw "constant text";`
// and caught only in WinMain, which shows it and exits with -1.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Each signature text is 38 characters; in a container it stands without terminator.
const int SIGNATURE_LENGTH = 38;

// The image's own copies of the two texts: the silent one lies first in the
// read-only data, each exactly once (checked after every build).
extern const char *const silentSignature;
extern const char *const interactiveSignature;

// Container and signature scan (container.cpp).
FILE *openModuleFile();
bool setPosBySignature(FILE *stream, const char *text, int length);
void locateArchive(FILE *stream, bool *interactive);
int32_t getRestOfFileSize(FILE *stream);
// The security entry of the PE data directories (file offset and size of the
// certificate table) of the image at the start of the stream, whose headers
// end before HEADERSEND. False when there are no such headers. Moves the stream.
bool getSecurityEntry(FILE *stream, long headersEnd, uint32_t *offset, uint32_t *size);
// The archive's size from the stream's position: up to a sound certificate
// table of a signed image, else to the end of the file. Keeps the position.
int32_t getArchiveSize(FILE *stream);

// Paths below are UTF-8; each function converts them to UTF-16 where it
// hands them to the system.

// Extraction of the archive to a temporary file (extraction.cpp).
char *storeJarToTemporaryFile(FILE *source, int32_t size);
void removeTemporaryFile(const char *path);

// Runtime start (runtime_start.cpp): javaw.exe on the archive, waited for.
void runJar(const char *path, bool interactive);

// Runtime search (runtime_search.cpp). The runtime's javaw.exe by its full
// path: JavaHome in the launcher's own registry view, then in the other one,
// then the system folders and PATH.
// An empty text when there is none (or CAPACITY holds none of them).
// CAPACITY counts bytes; the path is cut after 259 characters, never inside one.
void findJavaw(char *buffer, unsigned capacity);
