#pragma once

class HtmlDocument;

// The words a reader sees on the page: runs of characters between white space (and no-break
// spaces) in the text of the body, left out what is inside script, style, template, noscript
// and the head. Runs on the thread that parsed the page.
int countWords(const HtmlDocument &document);
