/**
 * Compiling a JSON Schema into the validator that the editor component runs: the ajv class is
 * chosen by the schema's "$schema", formats are included, and the findings come back as warnings
 * with their messages in the interface's language. DOM-free.
 */
import Ajv, { type ErrorObject, type Options } from 'ajv'
import Ajv2019 from 'ajv/dist/2019'
import Ajv2020 from 'ajv/dist/2020'
import AjvDraft04 from 'ajv-draft-04'
import addFormats from 'ajv-formats'
import localizeRu from 'ajv-i18n/localize/ru'
import draft06MetaSchema from 'ajv/dist/refs/json-schema-draft-06.json'
import { getLang } from '../i18n/i18n'

/** One finding of a validator, in the shape the editor component shows. */
export interface ValidationWarning {
  path: string[]
  message: string
  severity: 'warning'
}

export type SchemaValidator = (value: unknown) => ValidationWarning[]

export interface CompileOptions {
  /** ajv's strict mode (the setting `strict`). */
  strict?: boolean
  /** The interface language, asked each time the validator runs. */
  lang?: () => string
}

/** The Russian form of each type name after "должно быть". */
export const typeWords: Readonly<Record<string, string>> = Object.freeze({
  number: 'числом',
  integer: 'целым числом',
  string: 'строкой',
  boolean: 'логическим значением',
  object: 'объектом',
  array: 'массивом',
  null: 'null',
})

const TYPE_NAME = '(?:number|integer|string|boolean|object|array|null)'
const RU_TYPE_MESSAGE = new RegExp(`^должно быть (${TYPE_NAME}(?:,${TYPE_NAME})*)$`)
const RU_TYPE_PREFIX = 'должно быть '

/** Errors of these keywords only say that their branches failed; the branches' own errors say why. */
const COMBINATOR_KEYWORDS = new Set(['anyOf', 'oneOf', 'if'])

type AjvLike = Pick<Ajv, 'compile'>

function ajvFor(flavour: string, options: Options): AjvLike {
  if (flavour.includes('draft-04')) return new AjvDraft04(options)
  if (flavour.includes('2019-09')) return new Ajv2019(options)
  if (flavour.includes('2020-12')) return new Ajv2020(options)
  const ajv = new Ajv(options)
  if (flavour.includes('draft-06')) ajv.addMetaSchema(draft06MetaSchema)
  return ajv
}

/** The path of an RFC 6901 pointer: "" is the root; "~1" decodes to "/" before "~0" to "~". */
export function pointerToPath(pointer: string): string[] {
  if (pointer === '') return []
  return pointer.split('/').slice(1).map((piece) => piece.replace(/~1/g, '/').replace(/~0/g, '~'))
}

/** A oneOf that failed because more than one branch matched: no branch error says why. */
function isOneOfOfSeveral(error: ErrorObject): boolean {
  return error.keyword === 'oneOf' && Array.isArray((error.params as { passingSchemas?: unknown }).passingSchemas)
}

/** Drops the combinator errors whose branches' errors say why, unless that would leave nothing. */
function withoutCombinators(errors: ErrorObject[]): ErrorObject[] {
  if (errors.length <= 1) return errors
  const kept = errors.filter((e) => !COMBINATOR_KEYWORDS.has(e.keyword) || isOneOfOfSeveral(e))
  return kept.length ? kept : errors
}

function messageOf(error: ErrorObject, ru: boolean): string {
  let message = error.message || error.keyword
  if (ru) {
    const m = RU_TYPE_MESSAGE.exec(message)
    if (m) message = RU_TYPE_PREFIX + m[1].split(',').map((name) => typeWords[name]).join(' или ')
  }
  const params = error.params as Record<string, unknown>
  if (error.keyword === 'additionalProperties' && typeof params.additionalProperty === 'string') {
    message += ': "' + params.additionalProperty + '"'
  } else if (error.keyword === 'enum' && Array.isArray(params.allowedValues)) {
    message += ': ' + params.allowedValues.map((v) => JSON.stringify(v)).join(', ')
  }
  return message
}

/**
 * Compiles `schema` (an object or a boolean) into a validator. Throws "schema must be an object"
 * for anything else, and passes on ajv's error when it refuses the schema.
 */
export function compileSchemaValidator(schema: unknown, { strict = false, lang = getLang }: CompileOptions = {}): SchemaValidator {
  if (typeof schema !== 'boolean' && (typeof schema !== 'object' || schema === null || Array.isArray(schema))) {
    throw new Error('schema must be an object')
  }
  const declared = typeof schema === 'object' ? (schema as Record<string, unknown>).$schema : undefined
  const flavour = typeof declared === 'string' ? declared : ''
  const ajv = ajvFor(flavour, { allErrors: true, strict, verbose: true })
  addFormats(ajv as Ajv)
  const validate = ajv.compile(schema as object | boolean)
  return (value) => {
    if (validate(value)) return []
    const errors = validate.errors ?? []
    const ru = lang() === 'ru'
    if (ru && errors.length) localizeRu(errors)
    return withoutCombinators(errors).map((error) => ({
      path: pointerToPath(error.instancePath),
      message: messageOf(error, ru),
      severity: 'warning',
    }))
  }
}
