/*
 * Makes a unique folder with mkdtemp when constructed and removes it recursively when destroyed.
 * file joins a name under the folder, and write, read and exists act on that path, with write and
 * read throwing runtime_error on failure.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace lineshift::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lineshift-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer ending in NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary folder");
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are restored on the top folder before removal. Errors go to ec, so the
    // destructor never throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(std::string_view name) const {
    return m_path + "/" + std::string(name);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = file(name);
    // Names with folders, such as "a/b.txt", get their folders created first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file(name));
    // The whole file is read as raw bytes.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(std::string_view name) const {
    return std::filesystem::exists(file(name));
}

}  // namespace lineshift::test
