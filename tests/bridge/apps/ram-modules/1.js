// Module 1 of the indexed RAM bundle made from kinds.js.
globalThis.ramModuleOne = 'ram';
