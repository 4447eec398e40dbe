// What a partial download keeps beside its ".tmp" file: the validator
// (ETag or Last-Modified, answer_rules.h) of the answer its first byte came
// from, in "<path>.validator", so that a resume asks only for the rest of
// that same file (If-Range), also after a pause or a restart. The file is
// written when an answer starts the partial file from byte 0, and goes
// when the partial file goes: when it starts afresh, when it is complete,
// when it fails its check, and when a start, a retry or a deletion removes
// it (`remove_partial_file`). A validator file that cannot be read, or
// holds what no header could, counts as none: the resume then asks without
// If-Range. Plain file operations; any thread may call them, one transfer
// at a time per file (the manager's rule for the file itself).
#pragma once

#include <optional>
#include <string>

namespace vemora {

std::string validator_path(const std::string& partial_path);

std::optional<std::string> read_validator(const std::string& partial_path);
// Writes the validator beside the partial file, or removes it when none.
void keep_validator(const std::string& partial_path, const std::optional<std::string>& validator);

// Removes a download's file (only a regular file) and its validator; true
// when the file was removed.
bool remove_partial_file(const std::string& path);

}  // namespace vemora
