/*
 * Builds a video filter chain as libavfilter text and turns it into a configured graph. Each
 * operation that adds nodes reads currentLabel and leaves its last output there, so the picture
 * passes through the operations in call order. Operations that change the picture's size also
 * update width and height, which a later rotation uses for its box. ConfigureGraph comes last: it
 * checks that the labels balance, parses the text between currentInput and the sink, and
 * configures the result.
 */
#include "MCVideoFilterPlus.h"

#include <cmath>
#include <cstdio>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "LocalFileUrl.h"
#include "SourceFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kProbeBytes = 64 * 1024;

std::string Decimal(int value) { return std::to_string(value); }

// Six significant digits, no trailing zeros: 1.5, 0.2, 1.
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string Fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One level of av_get_token quoting: everything literal inside '…', a quote as '\''.
std::string QuoteOnce(const std::string& text) {
    // The text it's becomes 'it'\''s': the quote is closed, an escaped quote follows, and a new
    // quote opens.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

// Each parse strips one level, so the second pass quotes the quotes of the first: a becomes 'a',
// then ''\''a'\'''.
std::string QuoteFilterArg(const std::string& text) { return QuoteOnce(QuoteOnce(text)); }

namespace {

// The format of the file's bytes, found without its name: image demuxers read '%' and wildcard
// characters in a name as a numbered sequence or a pattern. Empty when unknown.
std::string ProbeFormatName(const std::string& path) {
    win32::SourceStream in(path);
    // The zeroed bytes past kProbeBytes are the padding av_probe_input_format requires after the
    // data. buf_size counts only what was read, so a short file works too.
    std::vector<unsigned char> bytes(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), kProbeBytes);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = bytes.data();
    probe.buf_size = int(in.gcount());
    const AVInputFormat* format = probe.buf_size > 0 ? av_probe_input_format(&probe, 1) : nullptr;
    return format ? format->name : "";
}

// The "movie" node's options for a file: its name quoted and, where the name holds characters
// an image demuxer would read as a pattern, the format its bytes show.
FilterOptions MovieOptions(const std::string& path) {
    const std::string file = LocalFileUrl(path);
    FilterOptions options{{"filename", QuoteFilterArg(file)}};
    // Names without these characters return here, so the file is read only when its format may
    // have to be stated.
    if (file.find_first_of("%*?[]{}") == std::string::npos) return options;
    const std::string format = ProbeFormatName(file);
    if (!format.empty()) options.emplace_back("format_name", QuoteFilterArg(format));
    return options;
}

struct FilterInOutFree {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};

}  // namespace

// One counter serves all filter names, so labels stay distinct even when a filter is used twice: a
// logo as the first operation makes movie0, scale1 and overlay2.
std::string MCVideoFilterPlus::NewLabel(const char* filterName) { return filterName + Decimal(nodeCounter++); }

// Inputs come before the name and outputs after it, so a first crop can read
// [in]crop=w=640:h=480:x=0:y=0[crop0]; in the text. An option with an empty name is written as a
// bare value.
void MCVideoFilterPlus::BuildGraphText(const std::vector<std::string>& inputs, const std::string& filterName,
                                       const FilterOptions& options, const std::vector<std::string>& outputs) {
    std::string node;
    for (const std::string& label : inputs) {
        ++labelBalance[label];
        node += "[" + label + "]";
    }
    node += filterName;
    for (size_t i = 0; i < options.size(); ++i) {
        node += i == 0 ? "=" : ":";
        if (!options[i].first.empty()) node += options[i].first + "=";
        node += options[i].second;
    }
    for (const std::string& label : outputs) {
        --labelBalance[label];
        node += "[" + label + "]";
    }
    graphText += node + ";";
}

void MCVideoFilterPlus::Chain(const char* filterName, const FilterOptions& options) {
    const std::string out = NewLabel(filterName);
    BuildGraphText({currentLabel}, filterName, options, {out});
    currentLabel = out;
}

int MCVideoFilterPlus::AddYadif() {
    Chain("yadif", {});
    return 0;
}

int MCVideoFilterPlus::AddColorBalance(double red, double green, double blue) {
    const std::string r = Number(red), g = Number(green), b = Number(blue);
    Chain("colorbalance",
          {{"rs", r}, {"rm", r}, {"rh", r}, {"gs", g}, {"gm", g}, {"gh", g}, {"bs", b}, {"bm", b}, {"bh", b}});
    return 0;
}

int MCVideoFilterPlus::AddEq(double contrast, double brightness, double saturation) {
    Chain("eq", {{"contrast", Number(contrast)}, {"brightness", Number(brightness)}, {"saturation", Number(saturation)}});
    return 0;
}

int MCVideoFilterPlus::AddRotate(double degrees) {
    const double r = degrees / 180.0 * kPi;
    // The box that holds the turned picture: 1920x1080 at 45 degrees gives 2121x2121, at 90
    // degrees 1080x1920.
    const int boxWidth = int(std::fabs(std::cos(r) * width) + std::fabs(std::sin(r) * height));
    const int boxHeight = int(std::fabs(std::cos(r) * height) + std::fabs(std::sin(r) * width));
    if (std::fabs(degrees - 90) < 1) {
        Chain("transpose", {{"dir", "clock"}});
    } else if (std::fabs(degrees - 180) < 1) {
        Chain("hflip", {});
        Chain("vflip", {});
    } else if (std::fabs(degrees - 270) < 1) {
        Chain("transpose", {{"dir", "cclock"}});
    } else if (std::fabs(degrees) > 1) {
        Chain("rotate", {{"angle", Fixed("%f*PI/180", degrees)},
                         {"out_w", Decimal(boxWidth)},
                         {"out_h", Decimal(boxHeight)}});
    } else {
        return 0;
    }
    width = boxWidth;
    height = boxHeight;
    return 0;
}

int MCVideoFilterPlus::AddCrop(int cropWidth, int cropHeight, int x, int y) {
    // Clears the lowest bit to make the size even, as formats with halved chroma need: 641 becomes
    // 640.
    cropWidth &= ~1;
    cropHeight &= ~1;
    Chain("crop", {{"w", Decimal(cropWidth)}, {"h", Decimal(cropHeight)}, {"x", Decimal(x)}, {"y", Decimal(y)}});
    width = cropWidth;
    height = cropHeight;
    return 0;
}

int MCVideoFilterPlus::AddSetPts(double speed) {
    // Speed 2 gives 0.500000*PTS, which halves every timestamp. The speed is the divisor, so it
    // must not be 0.
    Chain("setpts", {{"", Fixed("%f*PTS", 1.0 / speed)}});
    return 0;
}

int MCVideoFilterPlus::AddLogo(const std::string& path, int logoHeight, const std::string& position) {
    // The position is split at the first colon, so 10:20 puts the logo at x 10 and y 20. Without a
    // colon it stays at the top left.
    std::string x = "0", y = "0";
    const size_t colon = position.find(':');
    if (colon != std::string::npos) {
        x = position.substr(0, colon);
        y = position.substr(colon + 1);
    }
    const std::string movie = NewLabel("movie");
    BuildGraphText({}, "movie", MovieOptions(path), {movie});
    const std::string scaled = NewLabel("scale");
    BuildGraphText({movie}, "scale", {{"w", "-1"}, {"h", Decimal(logoHeight)}}, {scaled});
    const std::string out = NewLabel("overlay");
    BuildGraphText({currentLabel, scaled}, "overlay", {{"x", x}, {"y", y}}, {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::AddScale(int scaleWidth, int scaleHeight) {
    Chain("scale", {{"w", Decimal(scaleWidth)}, {"h", Decimal(scaleHeight)}});
    width = scaleWidth;
    height = scaleHeight;
    return 0;
}

int MCVideoFilterPlus::AddPad(int padWidth, int padHeight, int x, int y) {
    Chain("pad", {{"w", Decimal(padWidth)}, {"h", Decimal(padHeight)}, {"x", Decimal(x)}, {"y", Decimal(y)},
                  {"color", "#000000"}});
    width = padWidth;
    height = padHeight;
    return 0;
}

int MCVideoFilterPlus::AddPalette(bool hasFile, const std::string& path) {
    if (hasFile) {
        const std::string movie = NewLabel("movie");
        BuildGraphText({}, "movie", MovieOptions(path), {movie});
        const std::string out = NewLabel("paletteuse");
        BuildGraphText({currentLabel, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {out});
        currentLabel = out;
        return 0;
    }
    // A palette must exist before a frame can be mapped to it, so the picture is split: one copy
    // yields a palette from each single frame, the other is drawn with it. The option new=1 makes
    // paletteuse take a fresh palette for each frame.
    const std::string a = NewLabel("split");
    const std::string b = NewLabel("split");
    BuildGraphText({currentLabel}, "split", {}, {a, b});
    const std::string palette = NewLabel("palettegen");
    BuildGraphText({a}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}}, {palette});
    const std::string out = NewLabel("paletteuse");
    BuildGraphText({b, palette}, "paletteuse", {{"new", "1"}}, {out});
    currentLabel = out;
    return 0;
}

int MCVideoFilterPlus::FinishGraphText(const std::vector<std::string>& graphInputs,
                                       const std::vector<std::string>& graphOutputs, std::string* text) {
    if (labelBalance.empty()) {
        text->clear();
        openInputs.clear();
        openOutputs.clear();
        return 0;
    }
    // These close the ends of the chain: the first node counted its input as +1 and the last node
    // its output as -1, and both now return to 0. The counts are changed in place, so this works
    // once per object.
    for (const std::string& label : graphInputs) --labelBalance[label];
    for (const std::string& label : graphOutputs) ++labelBalance[label];
    int result = 0;
    for (const auto& [label, balance] : labelBalance) {
        if (balance != 0) result = AVERROR(EINVAL);
    }
    *text = graphText.empty() ? graphText : graphText.substr(0, graphText.size() - 1);
    openInputs = graphInputs;
    openOutputs = graphOutputs;
    return result;
}

AVFilterGraph* MCVideoFilterPlus::ConfigureGraph() {
    if (!graph || !currentInput || !sink) return nullptr;
    std::string text;
    if (FinishGraphText({"in"}, {currentLabel}, &text) != 0) return nullptr;
    // Without nodes the chain must still end where it began; a label nothing made is an error.
    if (text.empty() && currentLabel != "in") return nullptr;
    const unsigned before = graph->nb_filters;
    int ret = 0;
    if (text.empty()) {
        ret = avfilter_link(currentInput, 0, sink, 0);
    } else {
        std::unique_ptr<AVFilterInOut, FilterInOutFree> outputs(avfilter_inout_alloc());
        std::unique_ptr<AVFilterInOut, FilterInOutFree> inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) return nullptr;
        // The names are seen from the existing graph: its open output feeds the text's [in], and
        // its open input, the sink, takes the text's last label.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = currentInput;
        outputs->pad_idx = 0;
        inputs->name = av_strdup(currentLabel.c_str());
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        // The parser takes over both lists and hands back what it left unlinked, so the smart
        // pointers let go first and the remains are freed after the call.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        ret = avfilter_graph_parse_ptr(graph, text.c_str(), &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
    }
    if (ret < 0) return nullptr;
    // The parsed filters go to the front so the graph configures them first.
    const unsigned added = graph->nb_filters - before;
    // With a source and a sink in place and three parsed filters a, b, c, the order source, sink,
    // a, b, c becomes a, b, c, sink, source.
    for (unsigned i = 0; i < added; ++i) std::swap(graph->filters[i], graph->filters[before + i]);
    if (avfilter_graph_config(graph, nullptr) < 0) return nullptr;
    configured = true;
    return graph;
}
