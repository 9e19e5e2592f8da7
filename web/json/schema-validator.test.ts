import { describe, expect, it } from 'vitest'
import { compileSchemaValidator, pointerToPath } from './schema-validator'

const en = () => 'en'
const ru = () => 'ru'
const messages = (schema: unknown, value: unknown, lang = en) => compileSchemaValidator(schema, { lang })(value).map((w) => w.message)

describe('the ajv class follows "$schema"', () => {
  // Each schema uses a keyword whose meaning only its own draft has, so a wrong class either refuses
  // the schema or judges the values differently.
  it.each([
    ['draft-04 (boolean exclusiveMaximum)',
      { $schema: 'http://json-schema.org/draft-04/schema#', maximum: 5, exclusiveMaximum: true }, 4, 5],
    ['draft-06 (its meta-schema is known)', { $schema: 'http://json-schema.org/draft-06/schema#', const: 1 }, 1, 2],
    ['draft-07 by default (if/then)', { if: { type: 'number' }, then: { minimum: 0 } }, 1, -1],
    ['draft-07 named', { $schema: 'http://json-schema.org/draft-07/schema#', if: { type: 'number' }, then: { minimum: 0 } }, 1, -1],
    ['2019-09 (unevaluatedProperties)',
      { $schema: 'https://json-schema.org/draft/2019-09/schema', properties: { a: {} }, unevaluatedProperties: false }, { a: 1 }, { b: 1 }],
    ['2020-12 (prefixItems with items: false)',
      { $schema: 'https://json-schema.org/draft/2020-12/schema', prefixItems: [{ type: 'string' }], items: false }, ['a'], ['a', 1]],
  ])('%s', (_name, schema, good, bad) => {
    const validate = compileSchemaValidator(schema, { lang: en })
    expect(validate(good)).toEqual([])
    expect(validate(bad).length).toBeGreaterThan(0)
  })

  it('accepts the boolean schemas: true lets everything pass, false fails any value with one warning', () => {
    expect(compileSchemaValidator(true)({ any: [1] })).toEqual([])
    expect(compileSchemaValidator(false, { lang: en })({})).toEqual([{ path: [], message: 'boolean schema is false', severity: 'warning' }])
  })

  it.each([[5], [null], ['{}'], [[{ type: 'string' }]], [undefined]])('refuses %j with "schema must be an object"', (schema) => {
    expect(() => compileSchemaValidator(schema)).toThrow('schema must be an object')
  })

  it('passes on what ajv refuses', () => {
    expect(() => compileSchemaValidator({ type: 'nope' })).toThrow(/type/)
    expect(() => compileSchemaValidator({ $schema: 'http://json-schema.org/draft-03/schema#' })).toThrow(/draft-03/)
  })

  it('is strict only when asked', () => {
    const schema = { type: 'object', colour: 'red' }
    expect(compileSchemaValidator(schema)({})).toEqual([])
    expect(() => compileSchemaValidator(schema, { strict: true })).toThrow(/colour/)
  })

  it('checks formats and the format comparison keywords', () => {
    expect(messages({ format: 'email' }, 'not an address')).toEqual(['must match format "email"'])
    expect(messages({ format: 'date', formatMaximum: '2020-01-01' }, '2021-05-05')).toEqual([expect.stringMatching(/<= 2020-01-01$/)])
    expect(messages({ format: 'date-time' }, '2021-02-30T10:00:00Z')).toHaveLength(1)
  })
})

describe('the findings', () => {
  it.each([
    ['a oneOf that fails beside other errors is not listed',
      { properties: { a: { oneOf: [{ type: 'string' }, { type: 'number' }] } } }, { a: true },
      [[['a'], 'must be string'], [['a'], 'must be number']]],
    ['a oneOf that is the only error is listed', { oneOf: [{ type: 'integer' }, { type: 'number' }] }, 1,
      [[[], 'must match exactly one schema in oneOf']]],
    // Both items match both branches: the oneOf errors are all there is, so they stay.
    ['combinator errors that are all there is stay', { items: { oneOf: [{ type: 'integer' }, { type: 'number' }] } }, [1, 2],
      [[['0'], 'must match exactly one schema in oneOf'], [['1'], 'must match exactly one schema in oneOf']]],
    // Both branches match: nothing else says why "v" is wrong, so its oneOf stays beside "w".
    ['a oneOf that fails because both branches match is listed beside other errors',
      { properties: { v: { oneOf: [{ type: 'number' }, { type: 'integer' }] }, w: { type: 'string' } } }, { v: 1, w: 2 },
      [[['v'], 'must match exactly one schema in oneOf'], [['w'], 'must be string']]],
    ['anyOf and if go the same way', { anyOf: [{ type: 'string' }], if: { type: 'number' }, then: { minimum: 5 } }, 1,
      [[[], 'must be string'], [[], 'must be >= 5']]],
    ['an extra key names itself', { additionalProperties: false }, { x: 1, 'q"y': 2 },
      [[[], 'must NOT have additional properties: "x"'], [[], 'must NOT have additional properties: "q"y"']]],
    ['an enum failure ends with the allowed values as JSON', { enum: [1, 'a', null, { b: [true] }] }, 2,
      [[[], 'must be equal to one of the allowed values: 1, "a", null, {"b":[true]}']]],
    ['keys with "/" and "~" are decoded', { properties: { 'a/b': { properties: { '~1': { type: 'string' } } } } }, { 'a/b': { '~1': 0 } },
      [[['a/b', '~1'], 'must be string']]],
  ])('%s', (_name, schema, value, expected) => {
    const warnings = compileSchemaValidator(schema, { lang: en })(value)
    expect(warnings.map((w) => [w.path, w.message])).toEqual(expected)
    for (const w of warnings) expect(w.severity).toBe('warning')
  })

  it.each([
    ['', []],
    ['/', ['']],
    ['/0/name', ['0', 'name']],
    ['/a~1b/c~0d', ['a/b', 'c~d']],
    ['/~01', ['~1']],
  ])('pointer %j is the path %j', (pointer, path) => {
    expect(pointerToPath(pointer)).toEqual(path)
  })

  it('asks for the language each time it runs', () => {
    let lang = 'en'
    const validate = compileSchemaValidator({ type: ['string', 'null'] }, { lang: () => lang })
    expect(validate(1)[0].message).toBe('must be string,null')
    lang = 'ru'
    expect(validate(1)[0].message).toBe('должно быть строкой или null')
    lang = 'en'
    expect(validate(1)[0].message).toBe('must be string,null')
  })

  it.each([
    [{ type: ['integer', 'null'] }, 'x', 'должно быть целым числом или null'],
    [{ type: ['number', 'boolean', 'object', 'array'] }, 'x', 'должно быть числом или логическим значением или объектом или массивом'],
    [{ type: 'string' }, 1, 'должно быть строкой'],
    [{ additionalProperties: false }, { x: 1 }, 'не должно иметь дополнительных полей: "x"'],
  ])('in Russian, %j for %j reads %j', (schema, value, expected) => {
    expect(messages(schema, value, ru)).toEqual([expected])
  })
})
