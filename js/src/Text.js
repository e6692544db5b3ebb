// Text for the kit: a "ZPRText" view holding a text tree. Its content is a string, or a list whose
// items are strings (plain runs), nested runs ({ props, children } with children in the same
// form) and numbers (the tags of views created beforehand, shown inline where they stand).
//
//   const title = createText(rootTag, { fontSize: 24, color: 0xffff0000 }, ['Hello ', { props: { fontWeight: 'bold' }, children: 'world' }]);
//
// Each string becomes a "ZPRRawText" view and each nested run a "ZPRVirtualText" view, the
// native side's parts of a text; their tags are found with Views.describe(). setText() replaces a
// text's content with a new tree.

function contentItems(content) {
  if (content == null) return [];
  return Array.isArray(content) ? content : [content];
}

export function createTextKit(views) {
  // Creates the views of one item under rootTag and answers its tag.
  function createItem(rootTag, item) {
    if (typeof item === 'number') return item;
    if (typeof item === 'string') return views.createView('ZPRRawText', rootTag, { text: item });
    const tag = views.createView('ZPRVirtualText', rootTag, item?.props ?? {});
    const children = contentItems(item?.children).map((child) => createItem(rootTag, child));
    if (children.length > 0) views.setChildren(tag, children);
    return tag;
  }

  function createText(rootTag, props = {}, content = []) {
    const tag = views.createView('ZPRText', rootTag, props);
    const children = contentItems(content).map((item) => createItem(rootTag, item));
    if (children.length > 0) views.setChildren(tag, children);
    return tag;
  }

  // Replaces the content of a text made by createText (the old runs are removed).
  function setText(textTag, content) {
    const old = views.describe(textTag)?.children ?? [];
    if (old.length > 0) views.manageChildren(textTag, { removeAt: old.map((_, index) => index) });
    const rootTag = views.describe(textTag)?.rootTag;
    const children = contentItems(content).map((item) => createItem(rootTag, item));
    if (children.length > 0) views.setChildren(textTag, children);
  }

  return { createText, setText };
}
