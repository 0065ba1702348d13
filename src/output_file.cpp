// The steps of -o FILE that every system shares; what each system does
// to make, check and place the temporary file is in its platform room.
#include "output_file.hpp"

#include <cerrno>

#include "platform.hpp"

bool finish_output(output_file& out) {
    errno = 0;
    if (!out.replacing) {
        const bool ok = std::fclose(out.file) == 0;
        out.file = nullptr;
        return ok;
    }
    // On disk before the rename: otherwise a crash soon after could leave
    // FILE empty.
    bool ok = std::fflush(out.file) == 0;
    int error = errno;
    if (ok && !temp_to_disk(out.file)) {
        ok = false;
        error = last_system_error();
    }
    if (std::fclose(out.file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    out.file = nullptr;
    if (ok && !temp_put_in_place()) {
        ok = false;
        error = last_system_error();
    }
    if (ok) temp_is_the_file();
    temp_remove();
    errno = error != 0 ? error : EIO;
    return ok;
}

void discard_output(output_file& out) {
    if (out.file != nullptr) std::fclose(out.file);
    out.file = nullptr;
    if (out.replacing) temp_remove();
}
