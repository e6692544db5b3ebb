// FormData: named values for a multipart/form-data body. The native module builds the body from
// the parts getParts() gives: text values as strings, files ({ uri, name, type }) by their URI.

export class FormData {
  constructor() {
    this._entries = [];
  }

  append(name, value, filename) {
    this._entries.push([String(name), typeof value === 'object' && value !== null ? value : String(value), filename]);
  }

  set(name, value, filename) {
    this.delete(name);
    this.append(name, value, filename);
  }

  delete(name) {
    this._entries = this._entries.filter(([key]) => key !== String(name));
  }

  get(name) {
    return this._entries.find(([key]) => key === String(name))?.[1] ?? null;
  }

  getAll(name) {
    return this._entries.filter(([key]) => key === String(name)).map(([, value]) => value);
  }

  has(name) {
    return this._entries.some(([key]) => key === String(name));
  }

  *entries() {
    for (const [name, value] of this._entries) yield [name, value];
  }

  [Symbol.iterator]() {
    return this.entries();
  }

  // The parts for the native module: each with its headers and one body key.
  getParts() {
    return this._entries.map(([name, value, filename]) => {
      const quotedName = name.replace(/"/g, '%22').replace(/\r|\n/g, ' ');
      let disposition = `form-data; name="${quotedName}"`;
      const headers = {};
      if (typeof value === 'object' && value !== null && typeof value.uri === 'string') {
        const file = filename ?? value.name;
        if (file !== undefined) disposition += `; filename="${String(file).replace(/"/g, '%22')}"`;
        headers['content-disposition'] = disposition;
        if (value.type) headers['content-type'] = value.type;
        return { uri: value.uri, headers };
      }
      headers['content-disposition'] = disposition;
      return { string: typeof value === 'object' ? String(value) : value, headers };
    });
  }
}
