// SPDX-License-Identifier: MIT
// The page's inputs: what each field may hold, and how a bad value is told.

/** The fields, in the order of bsc's arguments. */
export const kFields = [
  { id: 'S', name: 'Spot', minimum: 0 },
  { id: 'K', name: 'Strike', minimum: 0 },
  { id: 'T', name: 'Time to expiry', minimum: 0 },
  { id: 'r', name: 'Interest rate' },
  { id: 'sigma', name: 'Volatility', minimum: 0 },
];

const kNumber = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** @returns {{value: number} | {error: string}} */
export function parseField(field, text) {
  const s = text.trim();
  if (s === '') return { error: 'Enter a number.' };
  if (!kNumber.test(s)) return { error: `“${s.length > 12 ? `${s.slice(0, 12)}…` : s}” is not a number.` };
  const value = Number(s);
  if (!Number.isFinite(value)) return { error: 'Too large.' };
  if (field.minimum !== undefined && value < field.minimum) {
    return { error: `${field.name} cannot be negative.` };
  }
  return { value };
}
