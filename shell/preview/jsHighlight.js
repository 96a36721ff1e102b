// The preview's page helpers. The program runs this text followed by one call.

// Wraps group aGroup of every match of aRegex in the text below aNode in a span with the background
// aColor. The expression sees each text with a blank before and after it, so words at its edges
// are found too.
function doHighlight(aNode, aColor, aRegex, aGroup) {
    if (!aNode) {
        return 0;
    }
    var walker = document.createTreeWalker(aNode, NodeFilter.SHOW_TEXT, {
        acceptNode: function (n) {
            var parent = n.parentNode;
            if (!parent || /^(SCRIPT|STYLE|TEXTAREA|NOSCRIPT)$/i.test(parent.nodeName) ||
                (parent.className === "qv-highlight")) {
                return NodeFilter.FILTER_REJECT;
            }
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    var nodes = [];
    while (walker.nextNode()) {
        nodes.push(walker.currentNode);
    }
    var marked = 0;
    for (var i = 0; i < nodes.length; i++) {
        var node = nodes[i];
        var text = " " + node.data + " ";
        aRegex.lastIndex = 0;
        var parts = [];
        var last = 0;
        var match;
        while ((match = aRegex.exec(text)) !== null) {
            var start = match.index;
            for (var g = 1; g < aGroup; g++) {
                start += (match[g] || "").length;
            }
            var word = match[aGroup] || "";
            if (word.length === 0) {
                aRegex.lastIndex++;
                continue;
            }
            parts.push(text.substring(last, start));
            parts.push({ word: word });
            last = start + word.length;
        }
        if (parts.length === 0) {
            continue;
        }
        parts.push(text.substring(last));
        var fragment = document.createDocumentFragment();
        for (var p = 0; p < parts.length; p++) {
            var part = parts[p];
            if (typeof part === "string") {
                if (p === 0) {
                    part = part.substring(1);
                }
                if (p === parts.length - 1) {
                    part = part.substring(0, part.length - 1);
                }
                fragment.appendChild(document.createTextNode(part));
            } else {
                var span = document.createElement("span");
                span.className = "qv-highlight";
                span.style.backgroundColor = aColor;
                span.appendChild(document.createTextNode(part.word));
                fragment.appendChild(span);
                marked++;
            }
        }
        node.parentNode.replaceChild(fragment, node);
    }
    return marked;
}

// Shows an ad's pictures at full size where the page lists only small ones.
function showBigImages() {
    var images = document.querySelectorAll("img");
    for (var i = 0; i < images.length; i++) {
        var src = images[i].getAttribute("src") || "";
        var big = src.replace(/_50x50c\.jpg$/i, "_600x450.jpg");
        if (big !== src) {
            images[i].setAttribute("src", big);
        }
    }
}
