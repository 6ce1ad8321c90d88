// interact-resgen: turns the readable sources of the program's resources into
// the binary files that the resource compiler embeds.
//
//   interact-resgen picture SOURCE.txt OUTPUT   a picture (one character per pixel)
//                                               into a .bmp or an .ico
//   interact-resgen text SOURCE.txt OUTPUT      UTF-8 text into UTF-16LE, paragraphs
//                                               joined by CR LF, no terminating zero
//
// The picture format is described in resources/README.md.
#include "tools/WholeFile.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Runs one conversion per start and holds all its data in memory. For a picture, the source is
// parsed into a palette and a list of images, checked as a whole, and then laid out as bytes by
// the bitmap or the icon writer; those writers do no checking of their own and count on what the
// parser has accepted. For text, the lines are joined in UTF-8 and converted to UTF-16 at the end.
// Both routes build the complete output as a byte string and open the output file last, so a
// source that is refused leaves an earlier output as it was.
constexpr char kUsage[] =
    "usage: interact-resgen picture SOURCE.txt OUTPUT.bmp|OUTPUT.ico\n"
    "       interact-resgen text SOURCE.txt OUTPUT\n";

// One palette entry. When transparent is set, the colour values stay zero, because the parser
// reads no numbers for it.
struct Colour {
    char symbol;
    bool transparent;
    uint8_t red, green, blue;
};

// The pixel at column x of row y is pixels[y * width + x]; the parser keeps the string exactly
// width * height long.
struct Image {
    int width = 0;
    int height = 0;
    std::string pixels;  // row by row, top row first, one palette symbol per pixel
};

enum class Format { None, Bitmap4, Bitmap24, Icon };

// The order of both lists matters: a colour's position in the palette is its index in a 16-colour
// bitmap, and the images become the strip from left to right, or the icon's entries in turn.
struct Picture {
    Format format = Format::None;
    std::vector<Colour> palette;
    std::vector<Image> images;
};

// UTF-8 for messages. The length counts the terminating zero because -1 is passed, so the string
// is made one shorter and the second call's zero lands on the string's own terminator. A failed
// conversion gives an empty string.
std::string Narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

bool WriteWholeFile(const wchar_t* path, const std::string& bytes)
{
    FILE* file = _wfopen(path, L"wb");
    if (!file)
        return false;
    // Output is buffered, so a full disk may show only when the file is closed. fclose therefore
    // comes first in the return below: it runs even after a short write, and its result counts
    // too.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Accepts LF and CR LF endings. The index of a line plus one is its number in the source, so blank
// lines are kept.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= a text that ends in a newline gives one more, empty line, which is dropped after the
    // loop: "a\n" becomes "a" alone, while "a\n\n" keeps one blank line. An empty text gives no
    // lines.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Splits at runs of blanks and tabs. No word is empty, so callers may look at a word's first
// character without a check.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // After the last word this is npos, and the next search then finds nothing and ends the
        // loop.
        at = end;
    }
    return words;
}

bool ParseByte(const std::string& word, uint8_t& value)
{
    // At most three digits, so stoi can neither overflow nor throw; signs and blanks are refused
    // here as well.
    if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(word);
    if (number > 255)
        return false;
    value = static_cast<uint8_t>(number);
    return true;
}

// "16x16" into its two numbers.
bool ParseSize(const std::string& word, int& width, int& height)
{
    // For "16x16" the cross is at 2, leaving "16" on either side. A second cross, as in "1x2x3",
    // ends up in the second part and fails the digit test.
    const size_t cross = word.find('x');
    if (cross == std::string::npos || cross == 0 || cross + 1 >= word.size())
        return false;
    const std::string first = word.substr(0, cross);
    const std::string second = word.substr(cross + 1);
    if (first.size() > 3 || second.size() > 3
        || first.find_first_not_of("0123456789") != std::string::npos
        || second.find_first_not_of("0123456789") != std::string::npos)
        return false;
    width = std::stoi(first);
    height = std::stoi(second);
    // 256 is the largest side that an icon's directory entry can express. The two numbers are
    // already stored when this range test fails, so callers must not use them after false.
    return width > 0 && height > 0 && width <= 256 && height <= 256;
}

// Null for an unknown symbol. The pointer leads into the palette and lasts only until another
// colour is added.
const Colour* FindColour(const Picture& picture, char symbol)
{
    for (const Colour& colour : picture.palette)
        if (colour.symbol == symbol)
            return &colour;
    return nullptr;
}

// Returns false in every case, so that a parser step can report a fault and give up in one
// statement.
bool Fail(const std::string& source, size_t lineNumber, const std::string& message)
{
    std::fprintf(stderr, "%s:%zu: %s\n", source.c_str(), lineNumber, message.c_str());
    return false;
}

// Reads a picture source: directives, then images whose rows follow their
// "image" line. Every fault names its line.
bool ParsePicture(const std::string& source, const std::string& text, Picture& picture)
{
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const size_t lineNumber = index + 1;
        const std::vector<std::string> words = Words(line);
        // Applies between directives only: the rows of an image are consumed below without passing
        // here.
        if (words.empty() || words[0][0] == '#')
            continue;
        if (words[0] == "format") {
            if (words.size() != 2)
                return Fail(source, lineNumber, "format takes one of bmp4, bmp24, ico");
            if (words[1] == "bmp4")
                picture.format = Format::Bitmap4;
            else if (words[1] == "bmp24")
                picture.format = Format::Bitmap24;
            else if (words[1] == "ico")
                picture.format = Format::Icon;
            else
                return Fail(source, lineNumber, "unknown format '" + words[1] + "'");
        } else if (words[0] == "colour") {
            Colour colour{};
            // A symbol is one byte, and '#' is refused because it starts a comment. A blank cannot
            // be a symbol either, as it separates words, so trailing blanks in a pixel row are
            // faults.
            if (words.size() < 3 || words[1].size() != 1 || words[1][0] == '#')
                return Fail(source, lineNumber, "colour takes a symbol and 'R G B' or 'transparent'");
            colour.symbol = words[1][0];
            if (FindColour(picture, colour.symbol))
                return Fail(source, lineNumber, "symbol '" + words[1] + "' is defined twice");
            if (words.size() == 3 && words[2] == "transparent")
                colour.transparent = true;
            else if (words.size() < 5 || !ParseByte(words[2], colour.red) || !ParseByte(words[3], colour.green)
                     || !ParseByte(words[4], colour.blue))
                return Fail(source, lineNumber, "colour values are three numbers from 0 to 255");
            picture.palette.push_back(colour);
        } else if (words[0] == "image") {
            Image image;
            if (words.size() < 2 || !ParseSize(words[1], image.width, image.height))
                return Fail(source, lineNumber, "image takes a size such as 16x16");
            // The rows occupy index + 1 to index + height. With the directive at index 4 and a
            // height of 3, the last row is at 7, so at least 8 lines are needed.
            if (index + image.height >= lines.size())
                return Fail(source, lineNumber, "the image has fewer rows than its height");
            for (int row = 0; row < image.height; ++row) {
                // Advancing the outer loop's index takes the row away from the directive parser,
                // so a row may look like anything. From here on, index + 1 is the row's own line
                // number.
                const std::string& pixels = lines[++index];
                if (static_cast<int>(pixels.size()) != image.width)
                    return Fail(source, index + 1, "row is " + std::to_string(pixels.size())
                                                       + " characters wide, not " + std::to_string(image.width));
                for (char symbol : pixels)
                    if (!FindColour(picture, symbol))
                        return Fail(source, index + 1, std::string("symbol '") + symbol + "' has no colour");
                image.pixels += pixels;
            }
            picture.images.push_back(image);
        } else {
            return Fail(source, lineNumber, "unknown directive '" + words[0] + "'");
        }
    }
    // These checks wait for the end because the format line may stand anywhere. They concern the
    // whole source, so they name its last line.
    if (picture.format == Format::None)
        return Fail(source, lines.size(), "no format line");
    if (picture.images.empty())
        return Fail(source, lines.size(), "no image");
    // A pixel has four bits for its index, which reach from 0 to 15.
    if (picture.format == Format::Bitmap4 && picture.palette.size() > 16)
        return Fail(source, lines.size(), "a 16-colour bitmap has more than 16 colours");
    if (picture.format != Format::Icon) {
        for (const Colour& colour : picture.palette)
            if (colour.transparent)
                return Fail(source, lines.size(), "only an icon may have a transparent colour");
        // A strip has one height, and BitmapFile takes it from the first image for all of them.
        for (const Image& image : picture.images)
            if (image.height != picture.images[0].height)
                return Fail(source, lines.size(), "the images of a bitmap strip differ in height");
    }
    return true;
}

// Low byte first, whatever the machine: 0x1234 is written as 34 12. Every number wider than a byte
// in the output passes through here.
void PutWord(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutDword(std::string& out, uint32_t value)
{
    PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

// The 40-byte BITMAPINFOHEADER, field by field. A positive height means that rows are stored
// bottom row first, which is why the writers count y downwards. The image size may be 0 for
// uncompressed pixels.
void PutInfoHeader(std::string& out, int width, int height, int bitsPerPixel, uint32_t colourCount)
{
    PutDword(out, 40);
    PutDword(out, static_cast<uint32_t>(width));
    PutDword(out, static_cast<uint32_t>(height));
    PutWord(out, 1);
    PutWord(out, static_cast<uint16_t>(bitsPerPixel));
    PutDword(out, BI_RGB);
    PutDword(out, 0);
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    PutDword(out, 2835);  // 72 dots per inch
    PutDword(out, 2835);
    PutDword(out, colourCount);
    PutDword(out, 0);
}

// Bitmap rows take a multiple of four bytes. The count runs from rowStart because out may already
// hold a header of another length: five 24-bit pixels are 15 bytes and get one zero.
void PadRow(std::string& out, size_t rowStart)
{
    while ((out.size() - rowStart) % 4 != 0)
        out += '\0';
}

// The images side by side, as one bitmap file.
std::string BitmapFile(const Picture& picture)
{
    int width = 0;
    for (const Image& image : picture.images)
        width += image.width;
    const int height = picture.images[0].height;
    const bool indexed = picture.format == Format::Bitmap4;

    // Finds the image that holds column x by taking off the widths before it: with two images 16
    // wide, x = 20 is column 4 of the second.
    auto symbolAt = [&](int x, int y) {
        for (const Image& image : picture.images) {
            if (x < image.width)
                return image.pixels[static_cast<size_t>(y) * image.width + x];
            x -= image.width;
        }
        return '\0';
    };
    auto indexOf = [&](char symbol) {
        for (size_t i = 0; i < picture.palette.size(); ++i)
            if (picture.palette[i].symbol == symbol)
                return static_cast<uint8_t>(i);
        return uint8_t{0};
    };

    std::string pixels;
    for (int y = height - 1; y >= 0; --y) {
        const size_t rowStart = pixels.size();
        for (int x = 0; x < width; ++x) {
            const char symbol = symbolAt(x, y);
            if (indexed) {
                // Two pixels share a byte, the left one in the high half: indices 3 and 10 give
                // 0x30, then 0x3A. With an odd width the last low half stays 0.
                if (x % 2 == 0)
                    pixels += static_cast<char>(indexOf(symbol) << 4);
                else
                    pixels.back() = static_cast<char>(pixels.back() | indexOf(symbol));
            } else {
                const Colour& colour = *FindColour(picture, symbol);
                pixels += static_cast<char>(colour.blue);
                pixels += static_cast<char>(colour.green);
                pixels += static_cast<char>(colour.red);
            }
        }
        PadRow(pixels, rowStart);
    }

    std::string table;
    if (indexed) {
        // The table has 16 entries even for a smaller palette, to match the count given in the
        // header; the spare ones are black.
        for (size_t i = 0; i < 16; ++i) {
            const Colour colour = i < picture.palette.size() ? picture.palette[i] : Colour{};
            table += static_cast<char>(colour.blue);
            table += static_cast<char>(colour.green);
            table += static_cast<char>(colour.red);
            table += '\0';
        }
    }

    // File header, info header and colour table precede the pixels: 14 + 40 + 64 = 118 with a
    // table, 54 without.
    const uint32_t bitsOffset = static_cast<uint32_t>(14 + 40 + table.size());
    std::string file;
    file += "BM";
    PutDword(file, static_cast<uint32_t>(bitsOffset + pixels.size()));
    PutDword(file, 0);
    PutDword(file, bitsOffset);
    PutInfoHeader(file, width, height, indexed ? 4 : 24, indexed ? 16 : 0);
    file += table;
    file += pixels;
    return file;
}

// One icon entry: 32-bit colour with alpha, then the transparency mask that
// older consumers read.
std::string IconImage(const Picture& picture, const Image& image)
{
    std::string out;
    // The height covers the colour rows and the mask rows together, as the icon format requires,
    // so a 16x16 image states 32.
    PutInfoHeader(out, image.width, image.height * 2, 32, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Colour& colour = *FindColour(picture, image.pixels[static_cast<size_t>(y) * image.width + x]);
            // Transparent pixels are zero in every channel. Where only the mask is used, the
            // colour is combined with the background by XOR, and anything but black would tint it.
            out += static_cast<char>(colour.transparent ? 0 : colour.blue);
            out += static_cast<char>(colour.transparent ? 0 : colour.green);
            out += static_cast<char>(colour.transparent ? 0 : colour.red);
            out += static_cast<char>(colour.transparent ? 0 : 0xFF);
        }
    }
    // One bit per pixel, set where the background shows through. Unlike the 32-bit rows above,
    // these need padding: 16 pixels take 2 bytes and 2 zeros.
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) {
            const bool transparent =
                FindColour(picture, image.pixels[static_cast<size_t>(y) * image.width + x])->transparent;
            if (x % 8 == 0)
                out += '\0';
            // The leftmost pixel has the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in the row's
            // second byte.
            if (transparent)
                out.back() = static_cast<char>(out.back() | (0x80 >> (x % 8)));
        }
        PadRow(out, rowStart);
    }
    return out;
}

std::string IconFile(const Picture& picture)
{
    // The images are built first because the directory ahead of them states each one's size and
    // offset.
    std::vector<std::string> images;
    for (const Image& image : picture.images)
        images.push_back(IconImage(picture, image));

    std::string file;
    PutWord(file, 0);
    PutWord(file, 1);  // an icon, not a cursor
    PutWord(file, static_cast<uint16_t>(images.size()));
    // The directory takes 6 bytes and 16 for each image. With two images the first starts at 38;
    // if it is 16x16 it has 40 + 1024 + 64 = 1128 bytes, and the second starts at 1166.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& image = picture.images[i];
        // The field is a single byte, in which 0 stands for 256.
        file += static_cast<char>(image.width == 256 ? 0 : image.width);
        file += static_cast<char>(image.height == 256 ? 0 : image.height);
        file += '\0';  // no colour table
        file += '\0';
        PutWord(file, 1);
        PutWord(file, 32);
        PutDword(file, static_cast<uint32_t>(images[i].size()));
        PutDword(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    // Must follow the order of the entries, since their offsets were added up in it.
    for (const std::string& image : images)
        file += image;
    return file;
}

int MakePicture(const wchar_t* sourcePath, const wchar_t* outputPath)
{
    const std::string source = Narrow(sourcePath);
    std::string text;
    if (!ReadWholeFile(sourcePath, text)) {
        std::fprintf(stderr, "interact-resgen: cannot read %s\n", source.c_str());
        return 1;
    }
    Picture picture;
    if (!ParsePicture(source, text, picture))
        return 1;
    const std::string file = picture.format == Format::Icon ? IconFile(picture) : BitmapFile(picture);
    if (!WriteWholeFile(outputPath, file)) {
        std::fprintf(stderr, "interact-resgen: cannot write %s\n", Narrow(outputPath).c_str());
        return 1;
    }
    return 0;
}

// Looks for blanks and tabs only; SplitLines has already taken the carriage return off.
std::string Trim(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Paragraphs are separated by blank lines in the source; the lines of a
// paragraph are joined with one blank, the paragraphs with CR LF.
std::string JoinParagraphs(const std::string& text)
{
    std::string joined;
    bool inParagraph = false;
    bool paragraphEnded = false;
    for (const std::string& rawLine : SplitLines(text)) {
        const std::string line = Trim(rawLine);
        if (line.empty()) {
            // Blank lines before the first text leave this false, so the result does not begin
            // with a line break. Blank lines at the end set it with no text to follow, so nothing
            // is added there. "a", "b", two blank lines and "c" become "a b", CR LF, "c".
            paragraphEnded = inParagraph;
            continue;
        }
        if (paragraphEnded)
            joined += "\r\n";
        else if (inParagraph)
            joined += ' ';
        joined += line;
        inParagraph = true;
        paragraphEnded = false;
    }
    return joined;
}

int MakeText(const wchar_t* sourcePath, const wchar_t* outputPath)
{
    const std::string source = Narrow(sourcePath);
    std::string text;
    if (!ReadWholeFile(sourcePath, text)) {
        std::fprintf(stderr, "interact-resgen: cannot read %s\n", source.c_str());
        return 1;
    }
    // A byte order mark would otherwise be carried into the output as the first character. compare
    // copes with texts shorter than three bytes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const std::string joined = JoinParagraphs(text);
    // Tested before the conversion, which fails for a length of 0 and would have the text reported
    // as not UTF-8.
    if (joined.empty()) {
        std::fprintf(stderr, "interact-resgen: %s holds no text\n", source.c_str());
        return 1;
    }
    // Measures and validates in one call; the second call can leave out the flag because the same
    // bytes have passed here.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, joined.data(),
                                           static_cast<int>(joined.size()), nullptr, 0);
    if (length <= 0) {
        std::fprintf(stderr, "interact-resgen: %s is not UTF-8\n", source.c_str());
        return 1;
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, joined.data(), static_cast<int>(joined.size()), wide.data(), length);
    std::string bytes;
    for (wchar_t unit : wide)
        PutWord(bytes, static_cast<uint16_t>(unit));
    if (!WriteWholeFile(outputPath, bytes)) {
        std::fprintf(stderr, "interact-resgen: cannot write %s\n", Narrow(outputPath).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wcscmp(argv[1], L"picture") == 0)
        return MakePicture(argv[2], argv[3]);
    if (argc == 4 && std::wcscmp(argv[1], L"text") == 0)
        return MakeText(argv[2], argv[3]);
    // A wrong command line ends with 2, a failed conversion with 1, so a build script can tell
    // them apart.
    std::fputs(kUsage, stderr);
    return 2;
}
