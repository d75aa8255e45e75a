#pragma once
// Writes the frame converter's filter graph in libavfilter's text syntax, one labelled node per
// operation, keeps the labels balanced, then parses the text in between the buffer source (or
// the last subtitle filter) and the sink and configures the graph. One object per graph
// configuration; owned by the frame converter, on the state machine's thread.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MCVideoFilter.h"

using FilterOptions = std::vector<std::pair<std::string, std::string>>;

class MCVideoFilterPlus : public MCVideoFilter {
public:
    MCVideoFilterPlus() = default;
    ~MCVideoFilterPlus() override = default;

    // Each takes the current label as input, appends its nodes and makes the last node's output
    // the current label. They never fail (0).
    int AddYadif();
    int AddColorBalance(double red, double green, double blue);
    int AddEq(double contrast, double brightness, double saturation);
    int AddRotate(double degrees);
    int AddCrop(int cropWidth, int cropHeight, int x, int y);
    int AddSetPts(double speed);
    int AddLogo(const std::string& path, int logoHeight, const std::string& position);
    int AddScale(int scaleWidth, int scaleHeight);
    int AddPad(int padWidth, int padHeight, int x, int y);
    int AddPalette(bool hasFile, const std::string& path);

    // Appends one node and counts its labels (+1 as input, -1 as output).
    void BuildGraphText(const std::vector<std::string>& inputs, const std::string& filterName,
                        const FilterOptions& options, const std::vector<std::string>& outputs);
    // The text without its last ';'; -22 when a label stays unbalanced once the graph's own
    // inputs and outputs are counted. No node: empty text and 0.
    int FinishGraphText(const std::vector<std::string>& graphInputs,
                        const std::vector<std::string>& graphOutputs, std::string* text);
    // The configured graph, or null on failure.
    AVFilterGraph* ConfigureGraph();

    std::map<std::string, int> labelBalance;
    std::string graphText;
    std::vector<std::string> openInputs;
    std::vector<std::string> openOutputs;
    std::string currentLabel = "in";
    int nodeCounter = 0;

private:
    std::string NewLabel(const char* filterName);
    // One node from the current label to a new label of its own name.
    void Chain(const char* filterName, const FilterOptions& options);
};

// The text quoted for both levels of libavfilter's parsing (graph text, then option value), so
// any character reaches the filter as it stands and none can add nodes or options.
std::string QuoteFilterArg(const std::string& text);
