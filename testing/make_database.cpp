// Makes a database file for the native build's tests and benchmarks, with the
// database writer that the database tool uses:
//   make-database build SOURCE.json OUT
//   make-database synth ITEMS SEED OUT   (the synthetic database's other sizes as the tool's defaults)
#include "tools/dbwriter/DatabaseWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& text)
{
    std::fprintf(stderr, "make-database: %s\n", text.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    DatabaseSource source;
    std::string error;
    if (arguments.size() == 3 && arguments[0] == "build") {
        std::ifstream in(arguments[1], std::ios::binary);
        const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof())
            return Fail("cannot read " + arguments[1]);
        if (!ParseDatabaseSource(json, source, error))
            return Fail(arguments[1] + ": " + error);
    } else if (arguments.size() == 4 && arguments[0] == "synth") {
        SynthParameters parameters;
        parameters.items = static_cast<uint32_t>(std::strtoul(arguments[1].c_str(), nullptr, 10));
        parameters.seed = std::strtoull(arguments[2].c_str(), nullptr, 10);
        source = SynthesizeDatabase(parameters);
    } else {
        return Fail("usage: make-database build SOURCE.json OUT | make-database synth ITEMS SEED OUT");
    }
    std::vector<uint8_t> file;
    if (!BuildDatabase(source, file, error))
        return Fail(error);
    std::ofstream out(arguments.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out)
        return Fail("cannot write " + arguments.back());
    return 0;
}
