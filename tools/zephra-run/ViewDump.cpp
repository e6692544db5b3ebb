/*
 * Builds and writes the --dump-views JSON. dumpViewTree recurses depth-first through the subviews
 * and builds each child's node before its parent's. writeViewDump serialises the whole tree before
 * it opens the file.
 */
#include "tools/zephra-run/ViewDump.h"

#include "Zephra/Views/ZPRViewComponent.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zephra {

dynamic dumpViewTree(const View& view)
{
    std::optional<int64_t> tag = zephraTag(view);
    std::shared_ptr<View> superview = view.superview();
    // A null destination view means the coordinates of the topmost ancestor, the window's.
    CGRect frame = superview ? superview->convertRectToView(view.frame(), nullptr) : view.frame();
    dynamic children = dynamic::array();
    for (const std::shared_ptr<View>& subview : view.subviews())
        children.push_back(dumpViewTree(*subview));
    // An untagged view gets JSON null rather than a missing key, so every node carries the same
    // four keys.
    dynamic node = dynamic::object("tag", tag ? dynamic(*tag) : dynamic(nullptr));
    node.insert("class", view.className());
    node.insert("frame", dynamic::array(frame.x, frame.y, frame.width, frame.height));
    node.insert("children", std::move(children));
    return node;
}

std::optional<std::string> writeViewDump(const View& view, const std::string& path)
{
    std::string text = toJson(dumpViewTree(view));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "Cannot write the view dump to " + path + ": " + std::strerror(errno);
    out << text << '\n';
    out.close();
    // Checking after close also catches a failure of the final flush, which the stream reports
    // only at that point.
    if (!out)
        return "Cannot write the view dump to " + path + ": the write failed";
    return std::nullopt;
}

} // namespace zephra
