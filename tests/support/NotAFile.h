#pragma once
// Paths a technician can hand a reader that are no files of the program: a FIFO without a writer
// (opening it waits for one), a character device that never ends (/dev/zero, through a link
// named like the reader's files) and a sparse file just beyond kProfileFileMaxBytes. Every
// reader refuses them unread; none may block, fill the memory or change them.

#include <filesystem>
#include <string>
#include <vector>

struct NotAFile {
    std::string kind;            // for the test's trace
    std::filesystem::path path;  // made in the folder, named "<stem>.<extension>"
    int error;                   // ProfileEdit::readResult().error
};

// Makes the three in `folder` with the given extension ("ECU", "FSP", ...); the large file starts
// with `start` (a file the reader would take, were it not so large).
std::vector<NotAFile> makeNotAFiles(const std::filesystem::path& folder, const std::string& extension,
                                    const std::string& start = {});
